#include "stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void note_signal(int sig)
{
    if (g_signal == 0)
        g_signal = sig;
}

} // namespace

void install_stop_signals()
{
    struct sigaction sa {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting poll() returns at once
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
