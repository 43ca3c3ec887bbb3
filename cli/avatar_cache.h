#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "harvest/avatar_store.h"

namespace cli {

// Where downloaded avatars are kept between runs, and for how long.
struct CacheSettings {
    bool enabled = true;
    std::string folder;                                // empty: DefaultCacheFolder()
    bool refresh = false;                              // fetch everything anew, then keep it
    std::int64_t maxAgeSeconds = 7 * 24 * 3600;        // used without asking the server
    std::uint64_t sizeLimit = std::uint64_t(1) << 30;  // bytes the folder may hold
};

// $XDG_CACHE_HOME/mosaro/avatars, else ~/.cache/mosaro/avatars; empty when neither is known.
std::filesystem::path DefaultCacheFolder();

// Avatars on disk, one file per address: a header (address, ETag, Last-Modified, when the
// server last vouched for it), the bytes, and a checksum over all of it, so that a damaged or
// cut entry reads as none. Entries appear by rename, whole or not at all, so several threads
// and several processes may share one folder. The least recently used entries go first when
// the folder outgrows its limit. A folder that cannot be written is warned about once and then
// only read.
//
// The folder may be shared with other files and other users: only regular files of this user
// under the names the cache gives are read or removed, and the folder is counted once per run
// (at the first store, else when the cache is closed, so the limit holds on runs that store
// nothing). Other processes' stores in the meantime are counted by their next run.
class AvatarCache : public harvest::AvatarStore {
  public:
    using Warn = std::function<void(const std::string& message)>;
    using Clock = std::function<std::int64_t()>;  // seconds since the epoch

    AvatarCache(std::filesystem::path folder, const CacheSettings& settings, Warn warn,
                Clock clock = SystemClock);
    // Brings the folder within its limit.
    ~AvatarCache() override;
    AvatarCache(const AvatarCache&) = delete;
    AvatarCache& operator=(const AvatarCache&) = delete;

    std::optional<Entry> Find(std::string_view address) override;
    void Store(std::string_view address, const web::Bytes& bytes, std::string_view etag,
               std::string_view lastModified) override;
    void Renew(std::string_view address) override;
    void Forget(std::string_view address) override;

    // The file that holds, or would hold, the entry of `address`.
    std::filesystem::path EntryPath(std::string_view address) const;

  private:
    static std::int64_t SystemClock();

    struct Kept {
        std::int64_t usedNs;  // the file's time of last use, for the least recently used
        std::uint64_t size;
    };
    void Write(std::string_view address, const web::Bytes& bytes, std::string_view etag,
               std::string_view lastModified, std::int64_t storedAt);
    void CannotWrite(const std::string& reason);
    void Count();
    void Trim();
    void NoteKept(std::uint64_t hash, std::uint64_t size);
    void NoteUsed(std::uint64_t hash);

    const std::filesystem::path folder_;
    const bool refresh_;
    const std::int64_t maxAgeSeconds_;
    const std::uint64_t sizeLimit_;
    const Warn warn_;
    const Clock clock_;

    std::atomic<bool> writable_{true};
    std::atomic<std::uint64_t> tempCounter_{0};
    std::mutex mutex_;  // guards what follows
    bool folderReady_ = false;
    // This user's entries in the folder, counted once, then kept up to date with this run's own
    // stores, uses and removals. Entries the cache may not remove are not counted.
    bool counted_ = false;
    int folderFd_ = -1;  // the folder as counted: removals happen there and nowhere else
    std::unordered_map<std::uint64_t, Kept> kept_;
    std::uint64_t keptBytes_ = 0;
};

}  // namespace cli
