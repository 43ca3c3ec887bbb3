#include "cli/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "cli/file_descriptor.h"
#include "cli/translation.h"

namespace cli {
namespace {

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string NotRegular(mode_t mode) {
    return S_ISDIR(mode)    ? _("not a regular file but a folder")
           : S_ISFIFO(mode) ? _("not a regular file but a FIFO")
           : S_ISSOCK(mode) ? _("not a regular file but a socket")
           : S_ISCHR(mode)  ? _("not a regular file but a character device")
           : S_ISBLK(mode)  ? _("not a regular file but a block device")
                            : _("not a regular file but something else");
}

// Reads up to `size` bytes into `into`; gives how many, or -errno.
ssize_t ReadUpTo(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t now = ::read(fd, into + got, size - got);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now < 0) {
            return -errno;
        }
        if (now == 0) {
            break;
        }
        got += std::size_t(now);
    }
    return ssize_t(got);
}

}  // namespace

std::string ReadPictureFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Told from the name first, so that nothing is opened that an open could block on or set
    // going; told again from the descriptor, in case the name changed meanwhile.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return ErrorText(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return NotRegular(info.st_mode);
    }
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        return ErrorText(errno);
    }
    if (::fstat(file.Get(), &info) != 0) {
        return ErrorText(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return NotRegular(info.st_mode);
    }
    if (info.st_size < 0 || std::uint64_t(info.st_size) > kMaxPictureFileBytes) {
        return _("larger than 256 MiB");
    }
    try {
        bytes.resize(std::size_t(info.st_size));
    } catch (const std::bad_alloc&) {
        return ErrorText(ENOMEM);
    }
    const ssize_t got = ReadUpTo(file.Get(), bytes.data(), bytes.size());
    if (got < 0) {
        bytes.clear();
        return ErrorText(int(-got));
    }
    bytes.resize(std::size_t(got));
    // A file of the system (under /proc, say) says it is empty and reads on without end.
    std::uint8_t probe[4096];
    const ssize_t more = ReadUpTo(file.Get(), probe, sizeof probe);
    if (more != 0) {
        bytes.clear();
        return more < 0 ? ErrorText(int(-more))
                        : Formatted(_("it reads on past its size of %lld bytes (not an ordinary "
                                      "file)"),
                                    static_cast<long long>(info.st_size));
    }
    return {};
}

}  // namespace cli
