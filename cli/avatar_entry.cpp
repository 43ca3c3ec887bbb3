#include "cli/avatar_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli/file_descriptor.h"

namespace cli {
namespace {

constexpr char kMagic[8] = {'M', 'O', 'S', 'A', 'V', 'A', 'T', '1'};
// Magic, lengths of address, ETag, Last-Modified and bytes, the time, the checksum.
constexpr std::size_t kHeaderSize = 8 + 4 * 3 + 8 + 8 + 8;
constexpr std::size_t kStoredAtAt = 28;
constexpr std::size_t kChecksumAt = kHeaderSize - 8;
// A body over the web layer's limit never arrives; a file larger than this is no entry of ours.
constexpr std::uint64_t kMaxEntrySize = (std::uint64_t(256) << 20) + (std::uint64_t(64) << 10);

constexpr std::string_view kEntrySuffix = ".avatar";
// Hidden, and named so that no other program's file is taken for one.
constexpr std::string_view kTempPrefix = ".mosaro-avatar-";
constexpr std::string_view kTempSuffix = ".tmp";

// FNV-1a, 64 bits: names entries by address and checks their contents. Damage, not attack, is
// what it guards against, and the address inside an entry is compared on every read.
struct Fnv1a {
    std::uint64_t value = 0xCBF29CE484222325ull;
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value = (value ^ bytes[i]) * 0x100000001B3ull;
        }
    }
};

void PutLe(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = std::uint8_t(value >> (8 * i));
    }
}

std::uint64_t GetLe(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// "<digits>.<digits><suffix>", what follows the hash in a temporary file's name.
bool IsPidAndCounter(std::string_view rest, std::string_view suffix) {
    if (rest.size() < 1 + suffix.size() || rest[0] != '.' || !rest.ends_with(suffix)) {
        return false;
    }
    rest = rest.substr(1, rest.size() - 1 - suffix.size());
    const std::size_t dot = rest.find('.');
    return dot != std::string_view::npos && IsDigits(rest.substr(0, dot)) &&
           IsDigits(rest.substr(dot + 1));
}

// Opens a regular file of this user for reading; -1 for anything else. O_NONBLOCK: a pipe planted
// under the name would otherwise hold the open until someone writes to it; O_NOFOLLOW: a link is
// never ours.
int OpenOwnFile(int folderFd, const char* name, struct stat& info) {
    const int fd =
        ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 &&
        (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ReadExactly(int fd, void* into, std::size_t size) {
    auto* at = static_cast<std::uint8_t*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

bool StartsWithMagic(const std::uint8_t* header) {
    return std::equal(std::begin(kMagic), std::end(kMagic), header);
}

// Reads `length` declared bytes into `into`, adding them to the checksum.
template <typename Container>
bool ReadPart(int fd, std::uint64_t length, Container& into, Fnv1a& sum) {
    into.resize(std::size_t(length));
    if (!ReadExactly(fd, into.data(), into.size())) {
        return false;
    }
    sum.Add(into.data(), into.size());
    return true;
}

std::optional<AvatarEntry> ReadOpenEntry(int fd, std::uint64_t fileSize, std::string_view address) {
    std::uint8_t header[kHeaderSize];
    if (fileSize < kHeaderSize || fileSize > kMaxEntrySize ||
        !ReadExactly(fd, header, sizeof header) || !StartsWithMagic(header)) {
        return std::nullopt;
    }
    const std::uint64_t lengths[4] = {GetLe(header + 8, 4), GetLe(header + 12, 4),
                                      GetLe(header + 16, 4), GetLe(header + 20, 8)};
    // Each length is below the file's size, so the sum cannot wrap.
    std::uint64_t total = kHeaderSize;
    for (const std::uint64_t length : lengths) {
        if (length > fileSize) {
            return std::nullopt;
        }
        total += length;
    }
    // Another address with the same hash, or a length that does not add up: nothing more is read.
    if (total != fileSize || lengths[0] != address.size()) {
        return std::nullopt;
    }
    const std::uint64_t checksum = GetLe(header + kChecksumAt, 8);
    PutLe(header + kChecksumAt, 0, 8);
    Fnv1a sum;
    sum.Add(header, sizeof header);

    AvatarEntry entry;
    if (!ReadPart(fd, lengths[0], entry.address, sum) || entry.address != address ||
        !ReadPart(fd, lengths[1], entry.etag, sum) ||
        !ReadPart(fd, lengths[2], entry.lastModified, sum) ||
        !ReadPart(fd, lengths[3], entry.bytes, sum) || sum.value != checksum) {
        return std::nullopt;
    }
    entry.storedAt = std::int64_t(GetLe(header + kStoredAtAt, 8));
    return entry;
}

}  // namespace

std::uint64_t AddressHash(std::string_view address) {
    Fnv1a hash;
    hash.Add(address.data(), address.size());
    return hash.value;
}

std::string EntryFileName(std::uint64_t addressHash) {
    return Hex16(addressHash) + std::string(kEntrySuffix);
}

std::optional<std::uint64_t> HashOfEntryName(std::string_view name) {
    if (name.size() != 16 + kEntrySuffix.size() || !name.ends_with(kEntrySuffix) ||
        !IsLowerHex(name.substr(0, 16))) {
        return std::nullopt;
    }
    std::uint64_t hash = 0;
    for (const char c : name.substr(0, 16)) {
        hash = hash << 4 | std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return hash;
}

std::string TempFileName(std::uint64_t addressHash, std::uint64_t counter) {
    return std::string(kTempPrefix) + Hex16(addressHash) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter) + std::string(kTempSuffix);
}

bool IsTempFileName(std::string_view name) {
    if (name.starts_with(kTempPrefix)) {
        name.remove_prefix(kTempPrefix.size());
        return name.size() > 16 && IsLowerHex(name.substr(0, 16)) &&
               IsPidAndCounter(name.substr(16), kTempSuffix);
    }
    // Earlier versions named them after the entry: "<entry name>.<pid>.<counter>.tmp".
    const std::size_t entryNameSize = 16 + kEntrySuffix.size();
    return name.size() > entryNameSize && HashOfEntryName(name.substr(0, entryNameSize)) &&
           IsPidAndCounter(name.substr(entryNameSize), kTempSuffix);
}

std::optional<AvatarEntry> ReadEntryFile(int folderFd, const char* name, std::string_view address,
                                         bool touch) {
    struct stat info {};
    const FileDescriptor fd(OpenOwnFile(folderFd, name, info));
    if (fd.Get() < 0) {
        return std::nullopt;
    }
    std::optional<AvatarEntry> entry;
    try {
        entry = ReadOpenEntry(fd.Get(), std::uint64_t(info.st_size), address);
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // fetched again instead
    }
    if (entry && touch) {
        // Its time of last use, for trimming; a folder we may not write keeps the old.
        const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::futimens(fd.Get(), times);
    }
    return entry;
}

bool IsOwnEntryFile(int folderFd, const char* name) {
    struct stat info {};
    const FileDescriptor fd(OpenOwnFile(folderFd, name, info));
    std::uint8_t magic[sizeof kMagic];
    return fd.Get() >= 0 && ReadExactly(fd.Get(), magic, sizeof magic) && StartsWithMagic(magic);
}

std::optional<std::uint64_t> EntryFileSize(std::string_view address, std::string_view etag,
                                           std::string_view lastModified, std::size_t bytes) {
    constexpr std::uint64_t kMaxText = 0xFFFFFFFF;  // its length takes four bytes
    if (address.size() > kMaxText || etag.size() > kMaxText || lastModified.size() > kMaxText) {
        return std::nullopt;
    }
    const std::uint64_t size = kHeaderSize + std::uint64_t(address.size()) + etag.size() +
                               lastModified.size() + std::uint64_t(bytes);
    return size <= kMaxEntrySize ? std::optional(size) : std::nullopt;
}

bool WriteEntry(int fd, std::string_view address, std::string_view etag,
                std::string_view lastModified, std::int64_t storedAt, const web::Bytes& bytes) {
    std::uint8_t header[kHeaderSize];
    std::copy(std::begin(kMagic), std::end(kMagic), header);
    PutLe(header + 8, address.size(), 4);
    PutLe(header + 12, etag.size(), 4);
    PutLe(header + 16, lastModified.size(), 4);
    PutLe(header + 20, bytes.size(), 8);
    PutLe(header + kStoredAtAt, std::uint64_t(storedAt), 8);
    PutLe(header + kChecksumAt, 0, 8);
    Fnv1a sum;
    sum.Add(header, sizeof header);
    for (const std::string_view text : {address, etag, lastModified}) {
        sum.Add(text.data(), text.size());
    }
    sum.Add(bytes.data(), bytes.size());
    PutLe(header + kChecksumAt, sum.value, 8);

    // Straight from the caller's buffer: a large avatar is never copied to be kept.
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, address.data(), address.size()) &&
           WriteAll(fd, etag.data(), etag.size()) &&
           WriteAll(fd, lastModified.data(), lastModified.size()) &&
           WriteAll(fd, bytes.data(), bytes.size());
}

}  // namespace cli
