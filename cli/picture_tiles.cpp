#include "cli/picture_tiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "cli/file_descriptor.h"
#include "cli/page_viewer.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// What marks a folder as one of ours, to be replaced by the next run.
constexpr const char* kDescriptor = "tiles.dzi";

// The first kilobytes of what a child said on stderr, the rest read and dropped.
std::string ReadSaid(int fd) {
    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (said.size() < 4096) {
            said.append(buffer, std::size_t(got));
        }
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) {
        said.pop_back();
    }
    return said.substr(0, 4096);
}

// Where the program `name` is found on the PATH; empty when it is not.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const fs::path folder(rest.substr(0, colon));
        if (!folder.empty() && ::access((folder / name).c_str(), X_OK) == 0) {
            return (folder / name).string();
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(colon + 1);
    }
}

// Runs `vips dzsave` on the picture, tiles under `base` (base.dzi and base_files/); false with
// what it said.
bool CutTiles(const std::string& picture, const fs::path& base, std::string& reason) {
    const std::string suffix = "." + std::string(kTileFormat) + "[Q=80,strip]";
    const std::string size = std::to_string(kTileSize), overlap = std::to_string(kTileOverlap);
    std::vector<std::string> words = {"vips",        "dzsave", picture,     base.string(),
                                      "--layout",    "dz",     "--suffix",  suffix,
                                      "--tile-size", size,     "--overlap", overlap};
    // Found before the fork: the child runs nothing but what an exec needs.
    const std::string program = OnPath("vips");
    if (program.empty()) {
        reason = "the vips command is missing";
        return false;
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    FileDescriptor readEnd(pipeEnds[0]);
    const int writeEnd = pipeEnds[1];
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        reason = std::strerror(errno);
        ::close(writeEnd);
        return false;
    }
    if (child == 0) {
        // Only calls safe after a fork until the exec. The child ends with the program, however
        // that ends, and takes the signals the program's threads hold blocked.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(writeEnd);
    const std::string said = ReadSaid(readEnd.Get());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    reason = WIFEXITED(status) && WEXITSTATUS(status) == 127 && said.empty()
                 ? "cannot run vips"
                 : "vips dzsave failed" + (said.empty() ? std::string() : ": " + said);
    return false;
}

bool WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

// Removes what runs that were killed while writing tiles for `folder` left: ".NAME.PID.part" and
// ".NAME.PID.old" of processes that are gone.
void RemoveLeftovers(const fs::path& folder) {
    const std::string prefix = "." + folder.filename().string() + ".";
    std::error_code error;
    for (fs::directory_iterator entry(folder.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::size_t ending = name.ends_with(".part") ? 5 : name.ends_with(".old") ? 4 : 0;
        if (!name.starts_with(prefix) || ending == 0 || name.size() < prefix.size() + ending) {
            continue;
        }
        const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - ending);
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
            pid.size() > 9) {
            continue;
        }
        if (::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
    }
}

}  // namespace

bool CanWriteTiles(std::string& reason) {
    if (ViewerScript().empty()) {
        reason = "this mosaro-collage was built without the zoom viewer (scripts/install-deps)";
        return false;
    }
    if (OnPath("vips").empty()) {
        reason = "the vips command is missing (Debian's libvips-tools)";
        return false;
    }
    return true;
}

bool WriteTiles(const std::string& picture, const fs::path& folder, std::string& reason) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder, error)) &&
        !(fs::is_directory(fs::symlink_status(folder, error)) &&
          fs::exists(folder / kDescriptor, error))) {
        reason = folder.string() + " is in the way (it holds no tiles of an earlier page)";
        return false;
    }
    RemoveLeftovers(folder);
    const fs::path temporary = folder.parent_path() / ("." + folder.filename().string() + "." +
                                                       std::to_string(::getpid()) + ".part");
    fs::remove_all(temporary, error);
    if (!fs::create_directory(temporary, error)) {
        reason = "cannot make " + temporary.string() + ": " + error.message();
        return false;
    }
    const auto fail = [&](std::string why) {
        fs::remove_all(temporary, error);
        reason = std::move(why);
        return false;
    };
    const fs::path base = temporary / fs::path(kDescriptor).stem();
    std::string said;
    if (!CutTiles(picture, base, said)) {
        return fail(said);
    }
    if (!WriteBytes(temporary / kViewerFile, ViewerScript()) ||
        !WriteBytes(temporary / "openseadragon-LICENSE.txt", ViewerLicence())) {
        return fail("cannot write the viewer into " + temporary.string());
    }
    // The earlier tiles go only once the new ones are whole.
    const fs::path old = folder.parent_path() / ("." + folder.filename().string() + "." +
                                                 std::to_string(::getpid()) + ".old");
    const bool hadOld = fs::exists(folder / kDescriptor, error);
    if (hadOld) {
        fs::remove_all(old, error);
        fs::rename(folder, old, error);
        if (error) {
            return fail("cannot move the earlier " + folder.string() +
                        " aside: " + error.message());
        }
    }
    fs::rename(temporary, folder, error);
    if (error) {
        const std::string why = error.message();
        if (hadOld) {
            fs::rename(old, folder, error);
        }
        return fail("cannot put " + folder.string() + " in place: " + why);
    }
    if (hadOld) {
        fs::remove_all(old, error);
    }
    return true;
}

}  // namespace cli
