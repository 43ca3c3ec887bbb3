/*
 * Runs the mosaro-collage binary named by MOSARO_COLLAGE as a child process for tests. RunCollage
 * forks, sends the child's stdout and stderr to files in the folder, waits for it, reads both
 * files back and deletes them. StartCollage spawns without waiting, onto the caller's descriptors,
 * and WaitForExit later polls that pid against a deadline. Both build argv and envp the same way,
 * through ChildEnvironment and Pointers.
 */
#include "tests/cli/run_collage.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>

namespace cli::testing {
namespace {

// `environment` over this process's, with the messages in English unless it names a language:
// the machine's own locale says nothing about what a test expects.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> variables(environment);
    const auto given = [&variables](std::string_view text) {
        // The name keeps its '=', so "LANG=C" looks for the prefix "LANG=", and LANG never matches
        // LANGUAGE.
        const std::string_view name = text.substr(0, text.find('=') + 1);
        return std::any_of(variables.begin(), variables.end(),
                           [&](const std::string& variable) { return variable.starts_with(name); });
    };
    // The empty LC_ALL=, LC_MESSAGES= and LANGUAGE= entries also shadow this process's values,
    // since the environ loop below skips any name already present.
    for (const char* language : {"LANG=C", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="}) {
        if (!given(language)) {
            variables.emplace_back(language);
        }
    }
    // Earlier entries win, so a variable in `environment` or in the list above keeps its value
    // over the inherited one.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!given(*variable)) {
            variables.emplace_back(*variable);
        }
    }
    return variables;
}

// The pointers borrow each string's buffer, so `texts` must stay alive and unchanged until execve
// or posix_spawn has used them.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Outcome RunCollage(const picture::testing::TempFolder& folder, std::vector<std::string> args,
                   rlim_t fileSizeLimit, const std::vector<std::string>& environment) {
    const std::string outPath = (folder.path() / ".stdout").string();
    const std::string errPath = (folder.path() / ".stderr").string();
    // argv[0] is also the path passed to execve and posix_spawn.
    args.insert(args.begin(), MOSARO_COLLAGE);
    const std::vector<char*> argv = Pointers(args);
    std::vector<std::string> variables = ChildEnvironment(environment);
    const std::vector<char*> envp = Pointers(variables);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        if (fileSizeLimit > 0) {
            // Soft and hard limits are equal, so the child cannot raise the cap again.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; _exit skips the parent's atexit handlers and stream
        // flushes in the child.
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    // status keeps Outcome's default -1 after a signal, a failed fork or a failed waitpid.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    }
    const auto out = picture::testing::ReadBytes(outPath);
    const auto err = picture::testing::ReadBytes(errPath);
    outcome.out.assign(out.begin(), out.end());
    outcome.err.assign(err.begin(), err.end());
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

pid_t StartCollage(std::vector<std::string> args, int stdoutFd, int stderrFd,
                   const std::vector<std::string>& environment) {
    args.insert(args.begin(), MOSARO_COLLAGE);
    const std::vector<char*> argv = Pointers(args);
    std::vector<std::string> variables = ChildEnvironment(environment);
    const std::vector<char*> envp = Pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [fd, target] :
         {std::pair{stdoutFd, STDOUT_FILENO}, {stderrFd, STDERR_FILENO}}) {
        // A negative descriptor sends that stream to /dev/null.
        if (fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        }
    }
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, and pid is not reliable afterwards, so
    // it is reset.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running, so the loop polls every 2
    // ms.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The child is killed and then reaped, so no zombie is left behind.
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace cli::testing
