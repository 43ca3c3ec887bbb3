// The avatar cache on a real folder: entries written whole, damage read as none, trimming,
// an unwritable folder, several writers at once, and a folder shared with files that are not
// the cache's own.

#include "cli/avatar_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace cli {

// GCC says a sanitizer is on through __SANITIZE_*__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MOSARO_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MOSARO_UNDER_SANITIZER 1
#endif
#endif
#ifndef MOSARO_UNDER_SANITIZER
#define MOSARO_UNDER_SANITIZER 0
#endif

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

// Bytes this process has asked to read so far, whether or not the disk held them.
std::uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Someone else, for files that belong to another user; none when the tests may not give files
// away.
constexpr uid_t kNobody = 65534;
bool CanGiveFilesAway() {
    return ::geteuid() == 0;
}

// Little-endian, as entries store their numbers.
void PutLe(std::string& file, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        file[at + std::size_t(i)] = char(value >> (8 * i));
    }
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

// What sits under an entry's name but is no regular file of this user is no entry: it is
// neither waited on nor read beyond its first bytes, and the next store takes the name over.
TEST_F(AvatarCacheTest, WhatIsNotItsOwnFileIsNeverWaitedOnNorRead) {
    const std::string address = "http://127.0.0.1/avatar/c.jpg";
    const fs::path elsewhere = folder_.string() + "_elsewhere";
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    struct Planted {
        const char* label;
        std::function<void(const fs::path&)> plant;
        bool onlyWhenFilesCanBeGivenAway = false;
    };
    const Planted planted[] = {
        {"a pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a pipe",
         [&](const fs::path& path) {
             ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
             fs::create_symlink(elsewhere / "pipe", path);
         }},
        {"a link to a whole entry",
         [&](const fs::path& path) {
             AvatarCache(elsewhere, {}, {}).Store(address, Body(address, 1), "", "");
             fs::create_symlink(AvatarCache(elsewhere, {}, {}).EntryPath(address), path);
         }},
        {"a whole entry of another user",
         [&](const fs::path& path) {
             AvatarCache(folder_, {}, {}).Store(address, Body(address, 1), "", "");
             ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
         },
         true},
        {"a sparse 250 MiB file",
         [](const fs::path& path) {
             std::ofstream(path, std::ios::binary);
             fs::resize_file(path, std::uintmax_t(250) << 20);
         }},
        {"a sparse 250 MiB file under an entry's header for another address",
         [&](const fs::path& path) {
             std::string header(44, '\0');
             header.replace(0, 8, "MOSAVAT1");
             const std::uint64_t bytes = (std::uint64_t(250) << 20) - 44 - 9;
             PutLe(header, 8, 9, 4);
             PutLe(header, 20, bytes, 8);
             std::ofstream(path, std::ios::binary) << header;
             fs::resize_file(path, (std::uintmax_t(250) << 20));
         }},
    };
    for (const Planted& plant : planted) {
        if (plant.onlyWhenFilesCanBeGivenAway && !CanGiveFilesAway()) {
            continue;
        }
        fs::remove_all(folder_);
        fs::remove_all(elsewhere);
        fs::create_directories(folder_);
        fs::create_directories(elsewhere);
        AvatarCache cache = Cache();
        const fs::path path = cache.EntryPath(address);
        plant.plant(path);

        const std::uint64_t readBefore = BytesReadSoFar();
        auto finding = std::async(std::launch::async, [&] { return cache.Find(address); });
        if (finding.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << plant.label << ": still waiting after 10 s";
            // Lets the waiting open through, so that the test can end.
            const int release = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            finding.wait();
            ::close(release);
        }
        EXPECT_FALSE(finding.get()) << plant.label;
        EXPECT_LT(BytesReadSoFar() - readBefore, 64u << 10) << plant.label;

        cache.Store(address, Body(address, 2), "", "");
        ASSERT_TRUE(cache.Find(address)) << plant.label;
        EXPECT_EQ(cache.Find(address)->bytes, Body(address, 2)) << plant.label;
    }
    // A folder in the entry's place: that one avatar is not kept, and the others still are.
    fs::remove_all(folder_);
    AvatarCache cache = Cache();
    fs::create_directories(cache.EntryPath(address) / "inside");
    cache.Store(address, Body(address, 3), "", "");
    EXPECT_FALSE(cache.Find(address));
    cache.Store(address + "?2", Body(address, 4), "", "");
    EXPECT_TRUE(cache.Find(address + "?2"));
    EXPECT_TRUE(fs::exists(cache.EntryPath(address) / "inside"));
    EXPECT_TRUE(warnings_.empty()) << warnings_.front();
    fs::remove_all(elsewhere);
}

// However odd the time an entry was stored at, its age is told without overflow (the checked
// build would stop on one), and only a time in the last max-age counts as fresh.
TEST_F(AvatarCacheTest, StoredTimesOfAnyValueAreAgedSafely) {
    CacheSettings settings;
    settings.maxAgeSeconds = 3600;
    const std::int64_t now = now_;
    const struct {
        std::int64_t storedAt;
        bool fresh;
    } cases[] = {
        {INT64_MIN, false},     {INT64_MIN + 1, false}, {-1, false}, {0, false},
        {now - 3600, false},    {now - 3599, true},     {now, true}, {now + 1, false},
        {INT64_MAX - 1, false}, {INT64_MAX, false},
    };
    AvatarCache cache = Cache(settings);
    for (const auto& stored : cases) {
        const std::string address = "http://a/" + std::to_string(stored.storedAt);
        now_ = stored.storedAt;
        cache.Store(address, Body(address, 1), "", "");
        now_ = now;
        const auto entry = cache.Find(address);
        ASSERT_TRUE(entry) << stored.storedAt;
        EXPECT_EQ(entry->fresh, stored.fresh) << stored.storedAt;
    }
    // And the other way round: a clock at either end of its range.
    for (const std::int64_t clock : {INT64_MIN, INT64_MAX}) {
        now_ = clock;
        EXPECT_FALSE(cache.Find("http://a/" + std::to_string(now))->fresh) << clock;
    }
}

// A folder shared with other files and other users: the cache removes only its own entries and
// its own stale temporary files, however the others are named, and never through a link.
TEST_F(AvatarCacheTest, RemovesNothingButItsOwnFiles) {
    const fs::path outside = folder_.string() + "_outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::create_directories(folder_);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(5);
    const auto plant = [&](const fs::path& path) {
        std::ofstream(path) << "not the cache's";
        fs::last_write_time(path, old);
    };
    std::ofstream(outside / "keep.txt") << "outside";
    plant(outside / "old.tmp");
    std::vector<fs::path> foreign;
    for (const char* name :
         {"notes.tmp", "photo.avatar", "0123456789abcdef.avatar.bak", "0123456789ABCDEF.avatar",
          "0123456789abcdef.avatar.1.x.tmp", ".mosaro-avatar-0123456789abcdef.tmp",
          "fedcba9876543210.avatar.tmp"}) {
        plant(folder_ / name);
        foreign.push_back(folder_ / name);
    }
    // Links under the names the cache gives, to a folder and to a file outside.
    for (const char* name : {"00000000000000aa.avatar", ".mosaro-avatar-00000000000000bb.1.2.tmp",
                             "00000000000000cc.avatar.1.2.tmp"}) {
        fs::create_directory_symlink(outside, folder_ / name);
        // Stale, were its own time or the folder's taken for its age.
        const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
        ::utimensat(AT_FDCWD, (folder_ / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
        foreign.push_back(folder_ / name);
    }
    fs::last_write_time(outside, old);
    fs::create_symlink(outside / "keep.txt", folder_ / "00000000000000dd.avatar");
    foreign.push_back(folder_ / "00000000000000dd.avatar");
    if (CanGiveFilesAway()) {
        AvatarCache(folder_, {}, {}).Store("http://other/user", Body("o", 1), "", "");
        const fs::path theirs = AvatarCache(folder_, {}, {}).EntryPath("http://other/user");
        fs::last_write_time(theirs, old);
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        foreign.push_back(theirs);
        plant(folder_ / ".mosaro-avatar-00000000000000ee.1.2.tmp");
        ASSERT_EQ(::chown((folder_ / ".mosaro-avatar-00000000000000ee.1.2.tmp").c_str(), kNobody,
                          kNobody),
                  0);
        foreign.push_back(folder_ / ".mosaro-avatar-00000000000000ee.1.2.tmp");
    }
    // Its own: a temporary file left by a process that died, in this version's and the
    // earlier version's names, and one being written by a process at work.
    plant(folder_ / ".mosaro-avatar-0123456789abcdef.77.3.tmp");
    plant(folder_ / "0123456789abcdef.avatar.77.4.tmp");
    std::ofstream(folder_ / ".mosaro-avatar-0123456789abcdef.78.5.tmp") << "being written";

    // A limit that holds one entry: every store removes what the cache can.
    CacheSettings settings;
    settings.sizeLimit = 4000;
    {
        AvatarCache cache = Cache(settings);
        for (int i = 0; i < 4; ++i) {
            cache.Store("http://a/" + std::to_string(i), Body("a", i), "", "");
        }
        EXPECT_TRUE(cache.Find("http://a/3"));
        EXPECT_FALSE(cache.Find("http://a/2"));
    }
    for (const fs::path& path : foreign) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_FALSE(fs::exists(folder_ / ".mosaro-avatar-0123456789abcdef.77.3.tmp"));
    EXPECT_FALSE(fs::exists(folder_ / "0123456789abcdef.avatar.77.4.tmp"));
    EXPECT_TRUE(fs::exists(folder_ / ".mosaro-avatar-0123456789abcdef.78.5.tmp"));
    EXPECT_EQ(Slurp(outside / "keep.txt"), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 2);

    // The cache folder itself a link to a folder of other files: nothing is removed there, not
    // even an entry of the cache's own, and the user is told why.
    const fs::path link = folder_.string() + "_link";
    fs::remove(link);
    fs::create_directory_symlink(outside, link);
    AvatarCache(outside, {}, {}).Store("http://a/own", Body("a", 9), "", "");
    {
        AvatarCache cache(
            link, settings, [this](const std::string& m) { warnings_.push_back(m); },
            [this] { return now_.load(); });
        for (int i = 0; i < 3; ++i) {
            cache.Store("http://a/" + std::to_string(i), Body("a", i), "", "");
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 6);
    EXPECT_TRUE(fs::exists(outside / "old.tmp"));
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("is a link"), std::string::npos) << warnings_[0];
    fs::remove(link);
    fs::remove_all(outside);
}

// A shared folder full of another user's entries: only this user's entries count against the
// limit, so that what this run stores is not all dropped for entries it may not remove.
TEST_F(AvatarCacheTest, CountsOnlyTheEntriesItMayRemove) {
    if (!CanGiveFilesAway()) {
        GTEST_SKIP() << "needs to give files to another user";
    }
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
    {
        AvatarCache theirs(folder_, {}, {});
        for (int i = 0; i < 2000; ++i) {
            theirs.Store("http://theirs/" + std::to_string(i), Body("t", i, 500), "", "");
        }
    }
    std::vector<fs::path> theirs;
    for (const fs::path& path : Files()) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        theirs.push_back(path);
    }
    const std::uintmax_t entrySize = [&] {
        AvatarCache probe(folder_.string() + "_probe", {}, {});
        probe.Store("http://a/0", Body("a", 0, 1000), "", "");
        const auto size = fs::file_size(probe.EntryPath("http://a/0"));
        fs::remove_all(folder_.string() + "_probe");
        return size;
    }();
    CacheSettings settings;
    settings.sizeLimit = entrySize * 5;  // five of ours, a small part of theirs
    AvatarCache cache = Cache(settings);
    for (int i = 0; i < 5; ++i) {
        cache.Store("http://a/" + std::to_string(i), Body("a", i, 1000), "", "");
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(cache.Find("http://a/" + std::to_string(i))) << i;
    }
    // Past the limit: the least recently used of ours go, down to nine tenths of it.
    for (int i = 5; i < 8; ++i) {
        cache.Store("http://a/" + std::to_string(i), Body("a", i, 1000), "", "");
    }
    int ours = 0;
    for (int i = 0; i < 8; ++i) {
        ours += cache.Find("http://a/" + std::to_string(i)) ? 1 : 0;
    }
    EXPECT_EQ(ours, 4);
    EXPECT_TRUE(cache.Find("http://a/7"));
    for (const fs::path& path : theirs) {
        ASSERT_TRUE(fs::exists(path)) << path;
    }
}

// The limit holds on a run that stores nothing: such a run still drops the least recently used.
TEST_F(AvatarCacheTest, KeepsToTheLimitWhenNothingIsStored) {
    const auto hoursAgo = [](int hours) {
        return fs::file_time_type::clock::now() - std::chrono::hours(hours);
    };
    {
        AvatarCache cache = Cache();
        for (int i = 0; i < 6; ++i) {
            const std::string address = "http://a/" + std::to_string(i);
            cache.Store(address, Body(address, i, 1000), "", "");
            fs::last_write_time(cache.EntryPath(address), hoursAgo(10 - i));
        }
    }
    const std::uintmax_t entrySize = fs::file_size(Files().front());
    CacheSettings settings;
    settings.sizeLimit = entrySize * 7 / 2;  // room for three and a half entries
    {
        AvatarCache cache = Cache(settings);
        EXPECT_TRUE(cache.Find("http://a/0"));  // now the most recently used
    }
    std::vector<fs::path> expected;
    for (const int kept : {0, 4, 5}) {
        expected.push_back(Cache().EntryPath("http://a/" + std::to_string(kept)));
    }
    std::vector<fs::path> files = Files();
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

// Memory that runs out while reading or keeping an avatar costs that avatar, not the run.
// A child process runs under an address-space limit the sanitizers' own reservations would
// exceed, so there it is skipped.
TEST_F(AvatarCacheTest, RunningOutOfMemoryCostsTheAvatarOnly) {
#if MOSARO_UNDER_SANITIZER
    GTEST_SKIP() << "an address-space limit does not mix with a sanitizer's shadow memory";
#else
    const std::string address = "http://a/huge";
    // An entry that declares 200 MB of bytes, on disk as a sparse file.
    AvatarCache(folder_, {}, {}).Store(address, Body(address, 1, 10), "", "");
    const fs::path path = Cache().EntryPath(address);
    std::string file = Slurp(path);
    const std::uint64_t declared = std::uint64_t(200) << 20;
    PutLe(file, 20, declared, 8);
    file.resize(44 + address.size());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    fs::resize_file(path, file.size() + declared);
    const web::Bytes large(std::size_t(64) << 20, 7);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for what the process holds now and a little more, not for another 64 MB.
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t size = 0;
        while (std::getline(status, line)) {
            if (line.starts_with("VmSize:")) {
                size = rlim_t(std::stoull(line.substr(7))) << 10;
            }
        }
        const rlimit limit{size + (rlim_t(48) << 20), size + (rlim_t(48) << 20)};
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            AvatarCache cache(folder_, {}, {});
            const bool found = cache.Find(address).has_value();
            cache.Store("http://a/large", large, "", "");
            const bool kept = fs::exists(cache.EntryPath("http://a/large"));
            const bool foundLarge = cache.Find("http://a/large").has_value();
            ::_exit(!found && kept && !foundLarge ? 0 : 1);
        } catch (...) {
            ::_exit(2);  // in the program, the end of the run
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2 ? "an exception escaped" : "");
    // With memory to spare, the kept avatar reads back whole.
    EXPECT_EQ(Cache().Find("http://a/large")->bytes, large);
#endif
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
