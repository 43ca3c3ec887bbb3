// The app tests that need a real X server with a window manager: one Xvfb with openbox is
// started for the whole binary. Where either is not installed, or they do not come up, the
// tests skip and say why.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/x11_session.h"

namespace {

// Starts the command as a child that dies with this process: a test binary that crashes must not
// leave Xvfb and openbox holding the test runner's output pipes open.
pid_t Start(const std::vector<std::string>& command, int stdoutFd = -1) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        if (stdoutFd >= 0) {
            dup2(stdoutFd, STDOUT_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& word : command) {
            args.push_back(const_cast<char*>(word.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return child;
}

bool Installed(const char* program) {
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Starts Xvfb on a display it picks itself; gives the display's name, empty when it failed.
std::string StartServer(pid_t& server) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    server = Start({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                    "1280x1024x24", "-nolisten", "tcp"});
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace

int main(int argc, char** argv) {
    pid_t server = -1, manager = -1;
    std::string& skip = app_test::X11SkipReason();
    if (!Installed("Xvfb") || !Installed("openbox")) {
        skip = "needs Xvfb and openbox (scripts/packages.txt)";
    } else if (const std::string display = StartServer(server); display.empty()) {
        skip = "Xvfb did not start";
    } else {
        setenv("DISPLAY", display.c_str(), 1);
        manager = Start({"openbox", "--sm-disable"});
    }
    qputenv("QT_QPA_PLATFORM", skip.empty() ? "xcb" : "offscreen");
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        if (skip.empty() && !app_test::WaitForWindowManager()) {
            skip = "openbox did not take the screen";
        }
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    for (const pid_t child : {manager, server}) {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    return status;
}
