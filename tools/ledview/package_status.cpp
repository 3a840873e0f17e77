/*
 * Runs dpkg-query -W with a format that prints only the package's status word, reads that word
 * from a pipe, then reaps the child and maps its exit code to an answer. Reading and reaping share
 * one five-second deadline; past it the child is killed and the answer is unknown. Failing to
 * find, spawn or reap the program also gives nullopt.
 */
#include "package_status.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "find_program.h"

extern char **environ;

namespace {

// dpkg-query on PATH, or where Debian puts it: a PATH that misses QEMU
// may well miss it too.
std::optional<std::string> locate_dpkg_query()
{
    if (auto found = find_program("dpkg-query"))
        return found;
    if (is_executable_file("/usr/bin/dpkg-query"))
        return std::string("/usr/bin/dpkg-query");
    return std::nullopt;
}

} // namespace

std::optional<bool> debian_package_installed(const std::string &package)
{
    auto dpkg_query = locate_dpkg_query();
    if (!dpkg_query)
        return std::nullopt;

    int out[2];
    // Close-on-exec, so only the copy placed on stdout reaches dpkg-query.
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The format has no trailing newline, so a known package prints the bare status word that is
    // compared with "installed" below.
    std::string format = "-f=${db:Status-Status}";
    std::string words[] = {*dpkg_query, "-W", format, package};
    char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, dpkg_query->c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, read would never see end of file and the loop would
    // always run to the deadline.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }

    // It answers at once; one that does not is not waited for long.
    std::string status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd pfd{out[0], POLLIN, 0};
        // Ends on the deadline, a poll timeout or an error; a hang-up with nothing left makes read
        // return 0 and ends it too.
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[256];
        ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        status.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    int wait_status = 0;
    for (;;) {
        pid_t reaped = waitpid(pid, &wait_status, WNOHANG);
        if (reaped == pid)
            break;
        if (reaped < 0 && errno != EINTR)
            return std::nullopt;  // reaped elsewhere (SIGCHLD ignored): no status
        // A child not yet exited by the shared deadline is killed and then reaped with a blocking
        // wait, so no zombie is left behind.
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        usleep(10000);
    }
    if (!WIFEXITED(wait_status))
        return std::nullopt;
    // 0: the package is known, status says how; 1: dpkg knows no such package.
    if (WEXITSTATUS(wait_status) == 0)
        return status == "installed";
    if (WEXITSTATUS(wait_status) == 1)
        return false;
    return std::nullopt;
}
