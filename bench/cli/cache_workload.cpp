// Drives the avatar cache as a harvest's jobs do, for run_cache_bench.sh to time and weigh.
//   cache_workload store DIR JOBS AVATARS MB   each job downloads (allocates) and keeps avatars
//   cache_workload nocache JOBS AVATARS MB     the same downloads, nothing kept
//   cache_workload sparse DIR COUNT MIB        plants sparse files under COUNT entries' names
//   cache_workload find DIR JOBS COUNT         each job looks the COUNT entries up
//   cache_workload foreign DIR COUNT           COUNT entries given to another user (root only)
//   cache_workload shared DIR STORES LIMIT     stores small avatars under a size limit in bytes
// Prints what it found or kept; exits 1 on bad arguments.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/avatar_cache.h"

namespace {

namespace fs = std::filesystem;

std::string Address(int i) {
    return "http://bench.example/avatar/" + std::to_string(i) + ".png";
}

cli::AvatarCache Open(const char* folder, std::uint64_t limit = std::uint64_t(1) << 40) {
    cli::CacheSettings settings;
    settings.sizeLimit = limit;
    return cli::AvatarCache(folder, settings,
                            [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
}

// Runs `jobs` threads over `count` items, as the harvest's jobs share its members.
template <typename Work>
void InJobs(int jobs, int count, Work work) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                work(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// A downloaded avatar of `mb` megabytes, every page touched as a download would.
web::Bytes Download(int i, int mb) {
    return web::Bytes(std::size_t(mb) << 20, std::uint8_t(i));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto number = [&](int at) { return at < argc ? std::atoll(argv[at]) : 0; };
    if (mode == "store" && argc == 6) {
        cli::AvatarCache cache = Open(argv[2]);
        InJobs(int(number(3)), int(number(4)), [&](int i) {
            const web::Bytes body = Download(i, int(number(5)));
            cache.Store(Address(i), body, "\"e\"", "");
        });
    } else if (mode == "nocache" && argc == 5) {
        std::atomic<std::uint64_t> sum{0};
        InJobs(int(number(2)), int(number(3)), [&](int i) {
            const web::Bytes body = Download(i, int(number(4)));
            sum += body[body.size() / 2];
        });
        std::printf("%llu\n", static_cast<unsigned long long>(sum.load()));
    } else if (mode == "sparse" && argc == 5) {
        cli::AvatarCache cache = Open(argv[2]);
        fs::create_directories(argv[2]);
        for (int i = 0; i < number(3); ++i) {
            const fs::path path = cache.EntryPath(Address(i));
            std::ofstream(path, std::ios::binary);
            fs::resize_file(path, std::uintmax_t(number(4)) << 20);
        }
    } else if (mode == "find" && argc == 5) {
        cli::AvatarCache cache = Open(argv[2]);
        std::atomic<int> found{0};
        InJobs(int(number(3)), int(number(4)),
               [&](int i) { found += cache.Find(Address(i)) ? 1 : 0; });
        std::printf("found %d\n", found.load());
    } else if (mode == "foreign" && argc == 4) {
        {
            cli::AvatarCache cache = Open(argv[2]);
            for (int i = 0; i < number(3); ++i) {
                cache.Store("http://theirs.example/" + std::to_string(i), web::Bytes(2000, 1), "",
                            "");
            }
        }
        for (const auto& entry : fs::directory_iterator(argv[2])) {
            if (::chown(entry.path().c_str(), 65534, 65534) != 0) {
                std::perror("chown");
                return 1;
            }
        }
        fs::permissions(argv[2], fs::perms::all | fs::perms::sticky_bit);
    } else if (mode == "shared" && argc == 5) {
        int kept = 0;
        {
            cli::AvatarCache cache = Open(argv[2], std::uint64_t(number(4)));
            for (int i = 0; i < number(3); ++i) {
                cache.Store(Address(i), web::Bytes(20000, 2), "", "");
            }
            for (int i = 0; i < number(3); ++i) {
                kept += cache.Find(Address(i)) ? 1 : 0;
            }
        }
        std::printf("kept %d of %lld\n", kept, number(3));
    } else {
        std::fprintf(stderr, "usage: see the top of cache_workload.cpp\n");
        return 1;
    }
    return 0;
}
