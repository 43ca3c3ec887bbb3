#include "cli/avatar_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace cli {
namespace {

// Why no fsync: an entry is only ever a copy of what the server holds. After a crash an entry
// may be empty or cut short despite the rename; its checksum then fails, it reads as none and
// the avatar is downloaded again. Syncing every avatar would cost more than the download.

constexpr char kMagic[8] = {'M', 'O', 'S', 'A', 'V', 'A', 'T', '1'};
// Magic, lengths of address, ETag, Last-Modified and bytes, the time, the checksum.
constexpr std::size_t kHeaderSize = 8 + 4 * 3 + 8 + 8 + 8;
constexpr std::size_t kChecksumAt = kHeaderSize - 8;
// A body over the web layer's limit never arrives; a file larger than this is no entry of ours.
constexpr std::uint64_t kMaxEntrySize = (std::uint64_t(256) << 20) + (std::uint64_t(64) << 10);
constexpr std::string_view kEntrySuffix = ".avatar";
constexpr std::string_view kTempSuffix = ".tmp";
// A temporary file this old was left by a process that died while writing it.
constexpr auto kStaleTemp = std::chrono::hours(1);

// FNV-1a, 64 bits: names entries by address and checks their contents. Damage, not attack, is
// what it guards against, and the address inside an entry is compared on every read.
struct Fnv1a {
    std::uint64_t value = 0xCBF29CE484222325ull;
    void Add(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            value = (value ^ data[i]) * 0x100000001B3ull;
        }
    }
};

std::uint64_t HashOf(std::string_view text) {
    Fnv1a hash;
    hash.Add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return hash.value;
}

// Writes `value` little-endian into `bytes` bytes at `at`, giving the position after them.
std::uint8_t* PutLe(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        *at++ = std::uint8_t(value >> (8 * i));
    }
    return at;
}

std::uint8_t* PutBytes(std::uint8_t* at, const void* data, std::size_t size) {
    if (size != 0) {
        std::memcpy(at, data, size);
    }
    return at + size;
}

std::uint64_t GetLe(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The whole file, or nothing when it cannot be read or is too large to be an entry.
std::optional<std::vector<std::uint8_t>> ReadEntryFile(const std::filesystem::path& path,
                                                       bool touch) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= off_t(kHeaderSize) &&
        std::uint64_t(info.st_size) <= kMaxEntrySize) {
        std::vector<std::uint8_t> bytes(std::size_t(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += std::size_t(n);
        }
        if (got == bytes.size()) {
            result = std::move(bytes);
            if (touch) {
                // Its time of last use, for trimming; a folder we may not write keeps the old.
                const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
                ::futimens(fd, times);
            }
        }
    }
    ::close(fd);
    return result;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += std::size_t(n);
    }
    return true;
}

}  // namespace

struct AvatarCache::Record {
    std::string address;
    std::string etag;
    std::string lastModified;
    std::int64_t storedAt = 0;  // when the server last gave or confirmed the bytes
    web::Bytes bytes;

    std::vector<std::uint8_t> Encode() const {
        std::vector<std::uint8_t> out(kHeaderSize + address.size() + etag.size() +
                                      lastModified.size() + bytes.size());
        std::uint8_t* at = PutBytes(out.data(), kMagic, sizeof kMagic);
        at = PutLe(at, address.size(), 4);
        at = PutLe(at, etag.size(), 4);
        at = PutLe(at, lastModified.size(), 4);
        at = PutLe(at, bytes.size(), 8);
        at = PutLe(at, std::uint64_t(storedAt), 8);
        at = PutLe(at, 0, 8);  // the checksum, filled in below
        for (const std::string* text : {&address, &etag, &lastModified}) {
            at = PutBytes(at, text->data(), text->size());
        }
        PutBytes(at, bytes.data(), bytes.size());
        Fnv1a sum;
        sum.Add(out.data(), out.size());
        PutLe(out.data() + kChecksumAt, sum.value, 8);
        return out;
    }

    static std::optional<Record> Decode(std::vector<std::uint8_t> file) {
        if (file.size() < kHeaderSize ||
            !std::equal(std::begin(kMagic), std::end(kMagic), file.begin())) {
            return std::nullopt;
        }
        const std::uint8_t* header = file.data();
        const std::uint64_t lengths[4] = {GetLe(header + 8, 4), GetLe(header + 12, 4),
                                          GetLe(header + 16, 4), GetLe(header + 20, 8)};
        std::uint64_t total = kHeaderSize;
        for (const std::uint64_t length : lengths) {
            if (length > file.size()) {
                return std::nullopt;
            }
            total += length;
        }
        if (total != file.size()) {
            return std::nullopt;
        }
        const std::uint64_t checksum = GetLe(header + kChecksumAt, 8);
        std::fill_n(file.begin() + kChecksumAt, 8, 0);
        Fnv1a sum;
        sum.Add(file.data(), file.size());
        if (sum.value != checksum) {
            return std::nullopt;
        }
        Record record;
        record.storedAt = std::int64_t(GetLe(header + 28, 8));
        auto at = file.begin() + kHeaderSize;
        for (int i = 0; i < 3; ++i) {
            std::string& text = i == 0   ? record.address
                                : i == 1 ? record.etag
                                         : record.lastModified;
            text.assign(at, at + std::ptrdiff_t(lengths[i]));
            at += std::ptrdiff_t(lengths[i]);
        }
        record.bytes.assign(at, file.end());
        return record;
    }
};

std::filesystem::path DefaultCacheFolder() {
    // A relative XDG_CACHE_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "mosaro" / "avatars";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".cache" / "mosaro" / "avatars";
    }
    return {};
}

std::int64_t AvatarCache::SystemClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

AvatarCache::AvatarCache(std::filesystem::path folder, const CacheSettings& settings, Warn warn,
                         Clock clock)
    : folder_(std::move(folder)),
      refresh_(settings.refresh),
      maxAgeSeconds_(settings.maxAgeSeconds),
      sizeLimit_(settings.sizeLimit),
      warn_(std::move(warn)),
      clock_(std::move(clock)) {}

std::filesystem::path AvatarCache::EntryPath(std::string_view address) const {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(HashOf(address)));
    return folder_ / (std::string(name) + std::string(kEntrySuffix));
}

std::optional<AvatarCache::Record> AvatarCache::Read(std::string_view address, bool touch) const {
    auto file = ReadEntryFile(EntryPath(address), touch);
    if (!file) {
        return std::nullopt;
    }
    auto record = Record::Decode(std::move(*file));
    // Another address with the same hash: no entry for this one.
    if (!record || record->address != address) {
        return std::nullopt;
    }
    return record;
}

std::optional<harvest::AvatarStore::Entry> AvatarCache::Find(std::string_view address) {
    if (refresh_) {
        return std::nullopt;
    }
    auto record = Read(address, true);
    if (!record) {
        return std::nullopt;
    }
    const std::int64_t age = clock_() - record->storedAt;
    Entry entry;
    entry.bytes = std::move(record->bytes);
    entry.etag = std::move(record->etag);
    entry.lastModified = std::move(record->lastModified);
    // An entry from the future (the clock was put back) is asked about again.
    entry.fresh = age >= 0 && age < maxAgeSeconds_;
    return entry;
}

void AvatarCache::Store(std::string_view address, const web::Bytes& bytes, std::string_view etag,
                        std::string_view lastModified) {
    Write(Record{std::string(address), std::string(etag), std::string(lastModified), clock_(),
                 bytes});
}

void AvatarCache::Renew(std::string_view address) {
    if (auto record = Read(address, false)) {
        record->storedAt = clock_();
        Write(*record);
    }
}

void AvatarCache::Forget(std::string_view address) {
    // Only this address's own entry: another one may share its file name.
    if (writable_ && Read(address, false)) {
        ::unlink(EntryPath(address).c_str());
    }
}

void AvatarCache::Write(const Record& record) {
    if (!writable_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (!folderReady_) {
            std::error_code error;
            std::filesystem::create_directories(folder_, error);
            if (error) {
                CannotWrite(error.message());
                return;
            }
            folderReady_ = true;
        }
    }
    const std::vector<std::uint8_t> file = record.Encode();
    const std::filesystem::path path = EntryPath(record.address);
    // A name no other writer uses, thread or process; the rename then replaces the entry whole.
    const std::filesystem::path temp = path.string() + "." + std::to_string(::getpid()) + "." +
                                       std::to_string(tempCounter_.fetch_add(1)) +
                                       std::string(kTempSuffix);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        CannotWrite(ErrorText(errno));
        return;
    }
    const bool written = WriteAll(fd, file);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        CannotWrite(ErrorText(written ? errno : writeError));
        return;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        CannotWrite(ErrorText(renameError));
        return;
    }
    TrimIfNeeded(file.size());
}

void AvatarCache::CannotWrite(const std::string& reason) {
    if (writable_.exchange(false) && warn_) {
        warn_("cannot keep avatars in " + folder_.string() + ": " + reason +
              "; going on without keeping them");
    }
}

void AvatarCache::TrimIfNeeded(std::uint64_t added) {
    std::lock_guard lock(mutex_);
    if (knownSize_ && *knownSize_ + added <= sizeLimit_) {
        *knownSize_ += added;
        return;
    }
    // Counted afresh (other processes may share the folder), then the least recently used
    // dropped down to nine tenths of the limit, so that the next stores need no count.
    struct File {
        std::filesystem::file_time_type used;
        std::uint64_t size;
        std::filesystem::path path;
    };
    std::vector<File> files;
    std::uint64_t total = 0;
    const auto staleBefore = std::filesystem::file_time_type::clock::now() - kStaleTemp;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        const auto used = it->last_write_time(statError);
        const auto size = it->file_size(statError);
        if (statError) {
            continue;
        }
        if (name.ends_with(kTempSuffix)) {
            if (used < staleBefore) {
                std::filesystem::remove(it->path(), statError);
            }
        } else if (name.ends_with(kEntrySuffix)) {
            files.push_back({used, size, it->path()});
            total += size;
        }
    }
    if (total > sizeLimit_) {
        std::sort(files.begin(), files.end(),
                  [](const File& a, const File& b) { return a.used < b.used; });
        const std::uint64_t target = sizeLimit_ / 10 * 9;
        for (const File& file : files) {
            if (total <= target) {
                break;
            }
            std::error_code removeError;
            if (std::filesystem::remove(file.path, removeError)) {
                total -= file.size;
            }
        }
    }
    knownSize_ = total;
}

}  // namespace cli
