// QemuProcess on its own: the descriptors its child starts with, the wait
// status it reports and its stop of a QEMU that is busy logging.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "find_program.h"
#include "line_reader.h"
#include "qemu_command.h"
#include "qemu_process.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// With some of 0..2 closed, the pipe ends QemuProcess makes take those
// numbers; its child must still end up with /dev/null on 0, the log pipe
// on 1 and the message pipe on 2. Each case runs in a forked copy of the
// test, which can close its own descriptors freely; the exit code tells
// what it found.
enum Found { kAsExpected = 0, kNoLog = 1, kWrongLine = 2, kNoMessage = 3 };

int start_with_closed(const std::vector<int> &closed)
{
    for (int fd : closed)
        close(fd);
    QemuProcess child("/bin/sh", {"-c", "readlink /proc/$$/fd/0; echo message >&2"});
    LineReader log(child.log_fd()), messages(child.message_fd());
    std::string line;
    if (log.next(line, 10s) != LineReader::Status::Line)
        return kNoLog;
    if (line != "/dev/null")
        return kWrongLine;
    if (messages.next(line, 10s) != LineReader::Status::Line || line != "message")
        return kNoMessage;
    return kAsExpected;
}

struct ClosedCase {
    const char *name;
    std::vector<int> closed;
};

class QemuProcessStartedWithClosed : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(QemuProcessStartedWithClosed, GivesTheChildNullTheLogAndTheMessages)
{
    EXPECT_EXIT(_exit(start_with_closed(GetParam().closed)), ::testing::ExitedWithCode(kAsExpected), "")
        << "exit code " << kNoLog << ": no log line; " << kWrongLine << ": 0 not /dev/null; "
        << kNoMessage << ": nothing from stderr";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, QemuProcessStartedWithClosed,
                         ::testing::Values(ClosedCase{"StdinAndStdout", {0, 1}},
                                           ClosedCase{"StdoutAndStderr", {1, 2}},
                                           ClosedCase{"AllThree", {0, 1, 2}}),
                         [](const auto &info) { return std::string(info.param.name); });

// With SIGCHLD ignored the kernel reaps the child itself and waitpid()
// can only say ECHILD: how the child ended is then unknown, which must
// not read as a clean exit.
TEST(QemuProcessWaitStatus, ChildReapedElsewhereIsUnknownNotExitZero)
{
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &saved);
    std::optional<int> ended;
    int stopped = 0;
    {
        QemuProcess child("/bin/sh", {"-c", "kill -KILL $$"});
        ended = child.wait_exit(10s);
        stopped = child.stop();
    }
    sigaction(SIGCHLD, &saved, nullptr);

    ASSERT_TRUE(ended.has_value()) << "the child did not end";
    EXPECT_EQ(*ended, kWaitStatusUnknown) << describe_wait_status(*ended);
    EXPECT_FALSE(WIFEXITED(*ended)) << describe_wait_status(*ended);
    EXPECT_EQ(stopped, kWaitStatusUnknown) << describe_wait_status(stopped);
    EXPECT_EQ(describe_wait_status(kWaitStatusUnknown), "exit status unknown");
}

// True while a thread of pid sleeps in write(), as the kernel shows in
// /proc/PID/task/TID/syscall ("1 0x5 ..." on x86-64). QEMU writes nothing
// but its log here (no display, serial to null).
bool blocked_writing(pid_t pid)
{
    const std::string wanted = std::to_string(SYS_write) + " ";
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        if (read_file(task.path() / "syscall").rfind(wanted, 0) == 0)
            return true;
    return false;
}

// QEMU writes its log from the emulation; blocked on a full pipe it cannot
// act on SIGTERM. stop() must let it finish rather than wait out the grace
// and SIGKILL it.
TEST(QemuProcessStop, EndsOnSigtermAQemuBlockedOnAFullLog)
{
    auto program = find_program("qemu-system-arm");
    ASSERT_TRUE(program) << "qemu-system-arm not found: apt-get install qemu-system-arm";
    QemuProcess qemu(*program, qemu_arguments(BLINK_ELF, std::nullopt));  // flat out, full log
    // Nobody reads the log: it fills and QEMU stalls in write(). A pipe of
    // the default size fills in well under a second flat out; the viewer's
    // larger one would take half a minute.
    ASSERT_GE(fcntl(qemu.log_fd(), F_SETPIPE_SZ, 65536), 0) << std::strerror(errno);
    ASSERT_TRUE(eventually([&] { return blocked_writing(qemu.pid()); }, 20s))
        << "QEMU never blocked on its log";

    auto before = std::chrono::steady_clock::now();
    int status = qemu.stop();
    std::printf("stop() of a QEMU on a full log took %.3f s (%s)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(),
                describe_wait_status(status).c_str());
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describe_wait_status(status);
    EXPECT_NE(status, kWaitStatusUnknown);
}

} // namespace
