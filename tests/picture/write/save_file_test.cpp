// Saving onto what is already at the path: links, read-only files, hard links, FIFOs and sockets,
// and a save abandoned by a process that must end at once.
#include "picture/write/save_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

const std::vector<std::uint8_t> kOld(3000, 0x5A);

std::vector<std::uint8_t> NewBytes(std::size_t size = 200'000) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = std::uint8_t(i * 7 + (i >> 9));
    }
    return bytes;
}

WriteResult Save(const fs::path& path, const std::vector<std::uint8_t>& bytes,
                 const SaveRules& rules = {}) {
    const std::span<const std::uint8_t> piece(bytes);
    return WriteFileBytes(path.string(), std::span(&piece, 1), rules);
}

// The names in the folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Everything that arrives on `fd` until its writer closes it.
std::vector<std::uint8_t> ReadToEnd(int fd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

TEST(SaveFileTest, ALinkIsFollowedAndItsTargetReplacedInTheTargetsFolder) {
    TempFolder folder;
    const fs::path links = folder.path() / "links", files = folder.path() / "files";
    fs::create_directories(links);
    fs::create_directories(files);
    WriteBytes(files / "real.bmp", kOld);
    fs::create_symlink("../files/real.bmp", links / "out.bmp");  // relative to the link's folder
    fs::create_symlink("out.bmp", links / "chain.bmp");          // a link to a link
    fs::create_symlink(files / "fresh.bmp", links / "dangling.bmp");

    const auto bytes = NewBytes();
    ASSERT_TRUE(Save(links / "chain.bmp", bytes).ok);
    ASSERT_TRUE(Save(links / "dangling.bmp", bytes).ok);

    EXPECT_EQ(ReadBytes(files / "real.bmp"), bytes);
    EXPECT_EQ(ReadBytes(files / "fresh.bmp"), bytes);
    EXPECT_TRUE(fs::is_symlink(links / "out.bmp"));
    EXPECT_TRUE(fs::is_symlink(links / "chain.bmp"));
    EXPECT_TRUE(fs::is_symlink(links / "dangling.bmp"));
    EXPECT_EQ(Names(links), (std::vector<std::string>{"chain.bmp", "dangling.bmp", "out.bmp"}));
    EXPECT_EQ(Names(files), (std::vector<std::string>{"fresh.bmp", "real.bmp"}));

    fs::create_symlink("loop.bmp", links / "loop.bmp");
    const WriteResult loop = Save(links / "loop.bmp", bytes);
    EXPECT_FALSE(loop.ok);
    EXPECT_EQ(loop.reason, std::error_code(ELOOP, std::generic_category()).message());
}

TEST(SaveFileTest, AReadOnlyFileIsRefusedUnlessReplacingItIsAsked) {
    TempFolder folder;
    const fs::path path = folder.path() / "group.bmp";
    WriteBytes(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    const WriteResult refused = Save(path, NewBytes());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, kReadOnlyReason);
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"group.bmp"});

    ASSERT_TRUE(Save(path, NewBytes(), {.replaceReadOnly = true}).ok);
    EXPECT_EQ(ReadBytes(path), NewBytes());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);  // still read-only
}

// The save replaces the name: another name of the same file keeps the old bytes.
TEST(SaveFileTest, AHardLinkIsSplit) {
    TempFolder folder;
    const fs::path saved = folder.path() / "group.bmp", other = folder.path() / "other.bmp";
    WriteBytes(saved, kOld);
    fs::create_hard_link(saved, other);

    ASSERT_TRUE(Save(saved, NewBytes()).ok);
    EXPECT_EQ(ReadBytes(saved), NewBytes());
    EXPECT_EQ(ReadBytes(other), kOld);
    EXPECT_EQ(fs::hard_link_count(saved), 1u);
    EXPECT_EQ(fs::hard_link_count(other), 1u);
}

TEST(SaveFileTest, AFifoIsWrittenInPlace) {
    TempFolder folder;
    const fs::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto bytes = NewBytes(1'000'000);  // far more than the pipe holds

    auto received = std::async(
        std::launch::async, [&] { return ReadToEnd(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC)); });
    const WriteResult result = Save(fifo, bytes);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(received.get(), bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"pipe"});

    // Nothing reading: a window's save fails at once instead of waiting.
    const WriteResult unread = Save(fifo, bytes, {.waitForReader = false});
    EXPECT_FALSE(unread.ok);
    EXPECT_NE(unread.reason.find("FIFO"), std::string::npos) << unread.reason;

    // A reader that goes away gives a failure, not the end of the process by SIGPIPE.
    auto early = std::async(std::launch::async, [&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        std::uint8_t some[100];
        const bool read = ::read(fd, some, sizeof some) > 0;
        ::close(fd);
        return read;
    });
    const WriteResult broken = Save(fifo, bytes);
    EXPECT_TRUE(early.get());
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.reason, std::error_code(EPIPE, std::generic_category()).message());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The way a program is told to write to its standard output when that is a pipe.
TEST(SaveFileTest, APipeBehindADescriptorLinkIsWrittenInPlace) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    auto received = std::async(std::launch::async, [&] { return ReadToEnd(fds[0]); });
    const auto bytes = NewBytes();
    const WriteResult result = Save("/proc/self/fd/" + std::to_string(fds[1]), bytes);
    ::close(fds[1]);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(received.get(), bytes);
}

TEST(SaveFileTest, ASocketIsWrittenInPlace) {
    TempFolder folder;
    const fs::path path = folder.path() / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    auto received = std::async(std::launch::async, [&] {
        return ReadToEnd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    });

    const auto bytes = NewBytes();
    const WriteResult result = Save(path, bytes);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(received.get(), bytes);
    EXPECT_TRUE(fs::is_socket(path));
    ::close(listener);
}

// AbandonSaves works once per process; each case runs in a child of its own.
int InChild(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SaveFileTest, AnAbandonedSaveRemovesItsTemporaryAndNeverLands) {
    TempFolder folder;
    const fs::path path = folder.path() / "group.bmp";
    WriteBytes(path, kOld);
    const auto bytes = NewBytes();

    const int status = InChild([&] {
        const WriteResult result = SaveStreamed(path.string(), [&](ByteSink& sink) {
            sink.Write(std::span(bytes).first(1000));
            if (std::distance(fs::directory_iterator(folder.path()), {}) != 2) {
                return WriteResult{false, "no temporary file beside the old one"};
            }
            // As a signal would, mid-way through the writing.
            const AbandonedSaves saves = AbandonSaves();
            const bool writing =
                saves.writing && !saves.Saved(path.string()) && saves.inPlace.empty();
            return WriteResult{sink.Write(std::span(bytes).subspan(1000)) == 0 && writing, {}};
        });
        return result.ok ? 1 : !AbandonSaves().writing ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"group.bmp"});

    // Once a save is in place, the process is told which.
    EXPECT_EQ(InChild([&] {
                  const bool saved = Save(path, bytes).ok && WasSaved(path.string());
                  const AbandonedSaves saves = AbandonSaves();
                  return saved && !saves.writing && saves.Saved(path.string()) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(ReadBytes(path), bytes);
}

// A write into a pipe abandoned half-way is told apart from one that had not begun: what went
// out cannot be called back.
TEST(SaveFileTest, AnAbandonedWriteInPlaceSaysWhetherItHadBegun) {
    TempFolder folder;
    const fs::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool begin : {false, true}) {
        const int status = InChild([&] {
            // The reader opens the pipe blocking, so it meets the writer's open instead of
            // reading an empty pipe's end before any writer came.
            auto drained = std::async(std::launch::async, [&] {
                return ReadToEnd(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC));
            });
            const WriteResult result = SaveStreamed(fifo.string(), [&](ByteSink& sink) {
                if (begin) {
                    sink.Write(NewBytes(5 << 20));  // past the sink's block: goes out now
                }
                const AbandonedSaves saves = AbandonSaves();
                const bool told = saves.writing && saves.inPlace.size() == 1 &&
                                  saves.inPlace[0].path == fifo.string() &&
                                  saves.inPlace[0].begun == begin && !saves.Saved(fifo.string());
                return WriteResult{told, {}};
            });
            drained.wait();
            return result.ok ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << (begin ? "begun" : "not begun");
    }
}

// A child killed outright half-way through saving `path`, as SIGKILL or a power cut would:
// its temporary file stays behind. Gives the child's process id, gone by now.
pid_t KilledMidSave(const fs::path& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        SaveStreamed(path.string(), [](ByteSink& sink) {
            sink.Write(NewBytes(5 << 20));
            ::kill(::getpid(), SIGKILL);
            return WriteResult{true, {}};
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The next save of the same name removes what a killed save left, whatever the name's length;
// a save of another name, even one sharing the first 200 bytes, leaves it.
TEST(SaveFileTest, ASaveRemovesWhatAKilledSaveOfItsNameLeft) {
    for (const std::string& name : {std::string("group.bmp"), std::string(200, 'n') + ".bmp"}) {
        TempFolder folder;
        const fs::path path = folder.path() / name;
        WriteBytes(path, kOld);
        KilledMidSave(path);
        ASSERT_EQ(Names(folder.path()).size(), 2u) << "no temporary file left by the kill";
        const std::string leftover = Names(folder.path())[0];

        const auto bytes = NewBytes(1000);
        ASSERT_TRUE(Save(folder.path() / (name + ".png"), bytes).ok);
        EXPECT_TRUE(fs::exists(folder.path() / leftover)) << "another name's save removed it";
        ASSERT_TRUE(Save(path, bytes).ok);
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_FALSE(fs::exists(folder.path() / leftover)) << name.size() << " bytes";
    }
}

// Only files named exactly as this name's temporary files are, by a process that is gone, that
// are regular files and that nobody holds locked are removed: a writer in another process id
// namespace looks gone but holds its file locked.
TEST(SaveFileTest, OnlyLeftoversOfAGoneProcessAreRemoved) {
    TempFolder folder;
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), alive = std::to_string(::getppid());
    const fs::path outside = folder.path() / "outside";
    WriteBytes(outside, kOld);

    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> files = {
        {".group.bmp." + gone + "-0-123456.part", true},
        {".group.bmp." + gone + "-17-0.part", true},
        {".group.bmp." + alive + "-0-1.part", false},
        {".group.bmp." + gone + "-0-1.part.old", false},
        {".group.bmp." + gone + "-0.part", false},
        {".group.bmp." + gone + "-0-1-2.part", false},
        {".group.bmp." + gone + "-x-1.part", false},
        {"group.bmp." + gone + "-0-1.part", false},
        {".other.bmp." + gone + "-0-1.part", false},
        {".group.bmp.5." + gone + "-0-1.part", false},  // another name's: group.bmp.5
        {".group.bmp.0-" + gone + "-0-1.part", false},
    };
    for (const Case& file : files) {
        WriteBytes(folder.path() / file.name, kOld);
    }
    const std::string locked = ".group.bmp." + gone + "-0-2.part";
    WriteBytes(folder.path() / locked, kOld);
    const int lockFd = ::open((folder.path() / locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    const std::string link = ".group.bmp." + gone + "-0-3.part";
    const std::string fifo = ".group.bmp." + gone + "-0-4.part";
    const std::string dir = ".group.bmp." + gone + "-0-5.part";
    fs::create_symlink(outside, folder.path() / link);
    ASSERT_EQ(::mkfifo((folder.path() / fifo).c_str(), 0600), 0);
    fs::create_directory(folder.path() / dir);

    ASSERT_TRUE(Save(folder.path() / "group.bmp", NewBytes(1000)).ok);
    for (const Case& file : files) {
        EXPECT_EQ(fs::exists(folder.path() / file.name), !file.removed) << file.name;
    }
    for (const std::string& kept : {locked, link, fifo, dir}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.path() / kept))) << kept;
    }
    EXPECT_EQ(ReadBytes(outside), kOld);
    ::close(lockFd);
}

}  // namespace
}  // namespace picture
