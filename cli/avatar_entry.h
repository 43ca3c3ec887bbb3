#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/text.h"

namespace cli {

// One kept avatar as its file holds it: a header (magic, lengths, the time, a checksum over the
// whole file), the address, the ETag, the Last-Modified date and the bytes.
struct AvatarEntry {
    std::string address;
    std::string etag;
    std::string lastModified;
    std::int64_t storedAt = 0;  // when the server last gave or confirmed the bytes
    web::Bytes bytes;
};

// The names the cache gives its files, and nothing else: whatever else a folder holds is not its
// own and is never read as an entry nor removed.
std::uint64_t AddressHash(std::string_view address);
// "<16 lowercase hex digits>.avatar".
std::string EntryFileName(std::uint64_t addressHash);
// The hash an entry's name carries; none for any name EntryFileName never gives.
std::optional<std::uint64_t> HashOfEntryName(std::string_view name);
// A temporary file for an entry being written, unique to this process and `counter`.
std::string TempFileName(std::uint64_t addressHash, std::uint64_t counter);
bool IsTempFileName(std::string_view name);

// Reads the entry of `address` from `name` in the folder `folderFd` (or a path with AT_FDCWD).
// Only a regular file of this user is opened, without following a link or waiting on a pipe;
// the header is read first and then no more than the size it declares. None for anything else,
// another address's entry included, and when memory runs short. `touch` marks it as used.
std::optional<AvatarEntry> ReadEntryFile(int folderFd, const char* name, std::string_view address,
                                         bool touch);

// True when `name` in `folderFd` is a regular file of this user that begins as an entry does.
bool IsOwnEntryFile(int folderFd, const char* name);

// The size of the entry file for these parts; none when it is beyond what an entry may hold.
std::optional<std::uint64_t> EntryFileSize(std::string_view address, std::string_view etag,
                                           std::string_view lastModified, std::size_t bytes);

// Writes a whole entry into `fd` straight from the caller's bytes; false with errno set when a
// write fails.
bool WriteEntry(int fd, std::string_view address, std::string_view etag,
                std::string_view lastModified, std::int64_t storedAt, const web::Bytes& bytes);

}  // namespace cli
