#include "cli/output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/message_words.h"
#include "cli/translation.h"
#include "picture/write/save_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The file a save under `path` would write, links followed and the path made whole; nothing
// when a link cannot be followed.
std::optional<fs::path> FinalTarget(const std::string& path) {
    fs::path target(path);
    if (picture::FollowLinks(target) != 0) {
        return std::nullopt;
    }
    std::error_code error;
    target = fs::weakly_canonical(fs::absolute(target, error), error);
    return error ? std::nullopt : std::optional(target);
}

bool StatOf(const std::string& path, int descriptor, struct stat& info) {
    return descriptor >= 0 ? ::fstat(descriptor, &info) == 0 : ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string WhyNotWritable(const std::string& path, bool replaceReadOnly) {
    struct stat info {};
    // A device, FIFO or socket is written into, /dev/stdout's pipe too (a link with no path).
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return "";
    }
    // A link is written through: what counts is the file it finally leads to, and its folder.
    fs::path target(path);
    if (const int error = picture::FollowLinks(target)) {
        return std::strerror(error);
    }
    std::error_code error;
    target = fs::weakly_canonical(fs::absolute(target, error), error);
    if (error) {
        return error.message();
    }
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return _("it is a folder");
        }
        if (S_ISREG(info.st_mode) && !replaceReadOnly &&
            ((info.st_mode & 0222) == 0 ||
             ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
            return ReadOnlyReason();
        }
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    const fs::path folder = target.parent_path();
    if (!fs::is_directory(folder, error)) {
        return Formatted(fs::exists(folder, error) ? _("the folder %s is not a folder")
                                                   : _("the folder %s does not exist"),
                         folder.c_str());
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return Formatted(_("the folder %s: %s"), folder.c_str(), std::strerror(errno));
    }
    return "";
}

bool SameFile(const std::string& a, int aDescriptor, const std::string& b, int bDescriptor) {
    struct stat aInfo {
    }, bInfo{};
    const bool aExists = StatOf(a, aDescriptor, aInfo);
    const bool bExists = StatOf(b, bDescriptor, bInfo);
    if (aExists && bExists) {
        return aInfo.st_dev == bInfo.st_dev && aInfo.st_ino == bInfo.st_ino;
    }
    if (aExists || bExists || aDescriptor >= 0 || bDescriptor >= 0) {
        return false;
    }
    // Neither is there yet: both may still lead, through links, to one new file.
    const std::optional<fs::path> aTarget = FinalTarget(a);
    return aTarget && aTarget == FinalTarget(b);
}

}  // namespace cli
