#include "cli/from_dir_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/collage_output.h"
#include "cli/progress.h"
#include "picture/image_registry.h"
#include "web/text.h"

namespace cli {
namespace {

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The regular files of the folder (links followed), sorted by the bytes of their names.
std::optional<std::vector<std::filesystem::path>> ListFiles(const std::string& folder,
                                                            std::string& reason) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        reason = error.message();
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            files.push_back(it->path());
        }
    }
    if (error) {
        reason = error.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.filename().native() < b.filename().native();  // char_traits: unsigned bytes
    });
    return files;
}

// The whole file, or the errno that stopped the reading.
int ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    bytes.clear();
    try {
        bytes.reserve(error == 0 ? std::size_t(std::max<off_t>(info.st_size, 0)) : 0);
        std::uint8_t chunk[1 << 16];
        while (error == 0) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0) {
                if (errno != EINTR) {
                    error = errno;
                }
                continue;
            }
            if (got == 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    ::close(fd);
    return error;
}

// Registers the files on all cores; ids[i] belongs to files[i], 0 where nothing was decoded.
std::vector<int> RegisterFiles(const std::vector<std::filesystem::path>& files,
                               Progress& progress) {
    std::vector<int> ids(files.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (const int error = ReadFile(files[i], bytes)) {
                progress.Note("mosaro-collage: cannot read " + files[i].string() + ": " +
                              ErrorText(error));
            } else {
                ids[i] = picture::LoadImageBytes(bytes);
            }
            progress.Advance();
        }
    };
    std::vector<std::jthread> workers;
    try {
        for (int t = 1; t < WorkerThreads(); ++t) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer threads than cores: the work is shared among those there are.
    }
    work();
    workers.clear();  // joined before the ids are handed on
    return ids;
}

}  // namespace

int RunFromDirMode(const FromDirArgs& args) {
    std::string reason;
    const auto files = ListFiles(args.folder, reason);
    if (!files) {
        std::fprintf(stderr, "mosaro-collage: cannot read folder %s: %s\n", args.folder.c_str(),
                     reason.c_str());
        return 2;
    }

    Progress progress;
    progress.Start("reading pictures", std::int64_t(files->size()));
    const std::vector<int> ids = RegisterFiles(*files, progress);
    progress.Finish();

    web::TextList avatarIds;
    avatarIds.reserve(ids.size());
    for (const int id : ids) {
        avatarIds.push_back(std::to_string(id));
    }
    return WriteCollage(avatarIds, args.perRowText, args.sizeText, args.outputPath, progress);
}

}  // namespace cli
