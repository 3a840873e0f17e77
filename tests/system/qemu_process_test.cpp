// QemuProcess on its own: the wait status it reports.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "qemu_process.h"

namespace {

using namespace std::chrono_literals;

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

} // namespace
