#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
class AvatarCache : public harvest::AvatarStore {
  public:
    using Warn = std::function<void(const std::string& message)>;
    using Clock = std::function<std::int64_t()>;  // seconds since the epoch

    AvatarCache(std::filesystem::path folder, const CacheSettings& settings, Warn warn,
                Clock clock = SystemClock);

    std::optional<Entry> Find(std::string_view address) override;
    void Store(std::string_view address, const web::Bytes& bytes, std::string_view etag,
               std::string_view lastModified) override;
    void Renew(std::string_view address) override;
    void Forget(std::string_view address) override;

    // The file that holds, or would hold, the entry of `address`.
    std::filesystem::path EntryPath(std::string_view address) const;

  private:
    static std::int64_t SystemClock();

    struct Record;
    std::optional<Record> Read(std::string_view address, bool touch) const;
    void Write(const Record& record);
    void CannotWrite(const std::string& reason);
    void TrimIfNeeded(std::uint64_t added);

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
    std::optional<std::uint64_t> knownSize_;  // the folder's bytes as last counted, plus stores
};

}  // namespace cli
