#include "stop_signals.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <sys/time.h>

namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile long long g_stop_ns = 0;  // CLOCK_MONOTONIC at the first stop signal

long long monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

extern "C" void note_signal(int sig)
{
    if (g_signal != 0)
        return;
    g_stop_ns = monotonic_ns();
    std::atomic_signal_fence(std::memory_order_release);
    g_signal = sig;
    // Wakes a blocked write again and again: a single signal can land just
    // before the write starts and leave it blocked.
    itimerval tick{};
    tick.it_interval.tv_usec = 100000;
    tick.it_value.tv_usec = 100000;
    setitimer(ITIMER_REAL, &tick, nullptr);
}

extern "C" void wake(int) {}

} // namespace

void install_stop_signals()
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting poll() or write() returns at once
    sa.sa_handler = wake;
    sigaction(SIGALRM, &sa, nullptr);
    sa.sa_handler = note_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // Ignored from the start, it was meant to be: SIGHUP under nohup,
        // SIGINT for a job a script puts in the background.
        struct sigaction inherited {};
        if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

int stop_signal()
{
    return g_signal;
}

bool stop_grace_over()
{
    if (g_signal == 0)
        return false;
    std::atomic_signal_fence(std::memory_order_acquire);
    return monotonic_ns() - g_stop_ns >= std::chrono::nanoseconds(kStopGrace).count();
}

int await_stop_signal(std::chrono::milliseconds limit)
{
    const long long end = monotonic_ns() + std::chrono::nanoseconds(limit).count();
    const timespec step{0, 10000000};
    while (g_signal == 0 && monotonic_ns() < end)
        nanosleep(&step, nullptr);  // a signal cuts it short
    return g_signal;
}
