// The avatar cache on a real folder: entries written whole, damage read as none, trimming,
// an unwritable folder, and several writers at once.

#include "cli/avatar_cache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

web::Bytes BytesOf(const std::string& text) {
    return web::Bytes(text.begin(), text.end());
}

// A recognisable avatar body of `size` bytes for `address`, version `version`.
web::Bytes Body(const std::string& address, int version, std::size_t size = 3000) {
    std::string text;
    while (text.size() < size) {
        text += address + "#" + std::to_string(version) + ";";
    }
    text.resize(size);
    return BytesOf(text);
}

class AvatarCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(::testing::TempDir()) /
                  ("avatar_cache_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    AvatarCache Cache(CacheSettings settings = {}) {
        return AvatarCache(
            folder_, settings, [this](const std::string& m) { warnings_.push_back(m); },
            [this] { return now_.load(); });
    }

    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            files.push_back(entry.path());
        }
        return files;
    }

    fs::path folder_;
    std::vector<std::string> warnings_;
    std::atomic<std::int64_t> now_{1'800'000'000};
};

TEST_F(AvatarCacheTest, KeepsAnAvatarWithItsValidatorsUntilItIsOld) {
    CacheSettings settings;
    settings.maxAgeSeconds = 3600;
    AvatarCache cache = Cache(settings);
    const std::string address = "http://127.0.0.1/avatar/a.jpg";
    EXPECT_FALSE(cache.Find(address));

    cache.Store(address, Body(address, 1), "\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT");
    auto entry = cache.Find(address);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bytes, Body(address, 1));
    EXPECT_EQ(entry->etag, "\"v1\"");
    EXPECT_EQ(entry->lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_TRUE(entry->fresh);
    EXPECT_FALSE(cache.Find(address + "?other"));

    now_ += 3600;  // old: still there, to be asked about
    entry = cache.Find(address);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->fresh);
    EXPECT_EQ(entry->bytes, Body(address, 1));

    cache.Renew(address);  // the server said 304
    entry = cache.Find(address);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->fresh);
    EXPECT_EQ(entry->etag, "\"v1\"");

    now_ -= 7200;  // the clock went back: ask again rather than trust it
    EXPECT_FALSE(cache.Find(address)->fresh);

    // A new version replaces the old one whole; nothing temporary stays behind.
    cache.Store(address, Body(address, 2, 10), "", "");
    entry = cache.Find(address);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bytes, Body(address, 2, 10));
    EXPECT_EQ(entry->etag, "");
    EXPECT_EQ(Files(), std::vector<fs::path>{cache.EntryPath(address)});
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(AvatarCacheTest, RefreshFindsNothingButKeepsWhatItFetches) {
    CacheSettings refresh;
    refresh.refresh = true;
    AvatarCache refreshing = Cache(refresh);
    refreshing.Store("http://a/1.jpg", Body("1", 1), "", "");
    EXPECT_FALSE(refreshing.Find("http://a/1.jpg"));
    EXPECT_EQ(Cache().Find("http://a/1.jpg")->bytes, Body("1", 1));
}

// Every kind of damage reads as no entry; the next store mends it.
TEST_F(AvatarCacheTest, ADamagedEntryReadsAsNone) {
    const std::string address = "http://127.0.0.1/avatar/b.jpg";
    struct Damage {
        const char* label;
        std::function<void(std::string&)> apply;
    };
    std::mt19937 random(7);
    const Damage damages[] = {
        {"empty", [](std::string& file) { file.clear(); }},
        {"cut in the header", [](std::string& file) { file.resize(20); }},
        {"cut in the bytes", [](std::string& file) { file.resize(file.size() - 1); }},
        {"one byte longer", [](std::string& file) { file += 'x'; }},
        {"a flipped bit in the bytes", [](std::string& file) { file[file.size() / 2] ^= 4; }},
        {"a flipped bit in the time", [](std::string& file) { file[29] ^= 1; }},
        {"a huge length", [](std::string& file) { file[23] = '\x7f'; }},
        {"random bytes",
         [&random](std::string& file) {
             for (char& c : file) {
                 c = char(random());
             }
         }},
    };
    for (const Damage& damage : damages) {
        AvatarCache cache = Cache();
        cache.Store(address, Body(address, 1), "e", "");
        const fs::path path = cache.EntryPath(address);
        std::string file;
        {
            std::ifstream in(path, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        damage.apply(file);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        EXPECT_FALSE(cache.Find(address)) << damage.label;
        cache.Store(address, Body(address, 2), "", "");
        EXPECT_EQ(cache.Find(address)->bytes, Body(address, 2)) << damage.label;
    }

    // A whole entry under another address's name (two addresses with one hash) is not used.
    AvatarCache cache = Cache();
    fs::copy_file(cache.EntryPath(address), cache.EntryPath("http://other/c.jpg"));
    EXPECT_FALSE(cache.Find("http://other/c.jpg"));
}

TEST_F(AvatarCacheTest, DropsTheLeastRecentlyUsedBeyondTheLimit) {
    CacheSettings settings;
    const std::uintmax_t entrySize = [&] {
        AvatarCache probe = Cache();
        probe.Store("http://a/0", Body("a", 0, 1000), "", "");
        return fs::file_size(probe.EntryPath("http://a/0"));
    }();
    fs::remove_all(folder_);
    settings.sizeLimit = entrySize * 7 / 2;  // room for three and a half entries
    AvatarCache cache = Cache(settings);

    const auto hoursAgo = [](int hours) {
        return fs::file_time_type::clock::now() - std::chrono::hours(hours);
    };
    for (int i = 1; i <= 3; ++i) {
        cache.Store("http://a/" + std::to_string(i), Body("a", i, 1000), "", "");
        fs::last_write_time(cache.EntryPath("http://a/" + std::to_string(i)), hoursAgo(10 - i));
    }
    ASSERT_TRUE(cache.Find("http://a/1"));  // now the most recently used
    cache.Store("http://a/4", Body("a", 4, 1000), "", "");

    EXPECT_TRUE(cache.Find("http://a/1"));
    EXPECT_FALSE(cache.Find("http://a/2"));
    EXPECT_TRUE(cache.Find("http://a/3"));
    EXPECT_TRUE(cache.Find("http://a/4"));
    EXPECT_EQ(Files().size(), 3u);
}

TEST_F(AvatarCacheTest, AFolderThatCannotBeWrittenWarnsOnceAndIsOnlyRead) {
    // The tests may run as root, who may write anywhere a mode forbids: a plain file in the
    // way of the folder and a path under /proc stop root too.
    fs::create_directories(folder_);
    std::ofstream(folder_ / "file") << "in the way";
    for (const fs::path& unwritable :
         {folder_ / "file" / "avatars", fs::path("/proc/mosaro-no-such-folder/avatars")}) {
        warnings_.clear();
        AvatarCache cache(unwritable, {}, [this](const std::string& m) { warnings_.push_back(m); });
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&cache, t] {
                for (int i = 0; i < 20; ++i) {
                    const std::string address = "http://a/" + std::to_string(t * 100 + i);
                    cache.Store(address, Body(address, 1), "", "");
                    EXPECT_FALSE(cache.Find(address));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        ASSERT_EQ(warnings_.size(), 1u) << unwritable;
        EXPECT_NE(warnings_[0].find("cannot keep avatars in " + unwritable.string()),
                  std::string::npos)
            << warnings_[0];
    }
}

// Threads of one process and two processes store and read the same addresses at once: every
// entry read is whole, and no temporary file stays.
TEST_F(AvatarCacheTest, WritersAtOnceLeaveOnlyWholeEntries) {
    constexpr int kAddresses = 20;
    constexpr int kRounds = 30;
    const auto churn = [this](int writer) {
        AvatarCache cache(folder_, {}, {});
        int bad = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int a = 0; a < kAddresses; ++a) {
                const std::string address = "http://a/" + std::to_string(a);
                // Sizes differ between writers, so a mix of two would show.
                cache.Store(address, Body(address, writer, 2000 + 997 * writer), "", "");
                if (auto entry = cache.Find(address)) {
                    bool whole = false;
                    for (int w = 0; w < 4; ++w) {
                        whole = whole || entry->bytes == Body(address, w, 2000 + 997 * w);
                    }
                    bad += whole ? 0 : 1;
                }
            }
        }
        return bad;
    };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(churn(3) == 0 ? 0 : 1);
    }
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 3; ++writer) {
        threads.emplace_back([&, writer] { bad += churn(writer); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Files().size(), std::size_t(kAddresses));
    for (const fs::path& file : Files()) {
        EXPECT_EQ(file.extension(), ".avatar") << file;
    }
}

TEST(DefaultCacheFolderTest, FollowsXdgCacheHomeThenHome) {
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto xdg = keep("XDG_CACHE_HOME"), home = keep("HOME");
    ::setenv("HOME", "/home/ann", 1);
    ::setenv("XDG_CACHE_HOME", "/var/cache/ann", 1);
    EXPECT_EQ(DefaultCacheFolder(), fs::path("/var/cache/ann/mosaro/avatars"));
    ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    EXPECT_EQ(DefaultCacheFolder(), fs::path("/home/ann/.cache/mosaro/avatars"));
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(DefaultCacheFolder(), fs::path("/home/ann/.cache/mosaro/avatars"));
    xdg ? ::setenv("XDG_CACHE_HOME", xdg->c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace cli
