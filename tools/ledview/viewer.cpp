#include "viewer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "change_printer.h"
#include "icount_rate.h"
#include "line_reader.h"
#include "log_line.h"
#include "pin_tracker.h"
#include "qemu_command.h"
#include "qemu_process.h"
#include "stop_signals.h"
#include "vcd_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// With --cycles or not, a run whose pins stand still this long has hung.
// The slowest rate on offer still switches every 11 s or so.
constexpr auto kStallLimit = std::chrono::seconds(60);
constexpr auto kPollStep = milliseconds(200);

std::string basename_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char *signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "a signal";
}

} // namespace

int run_viewer(const Options &options, const std::string &qemu_path)
{
    const std::string qemu_name = basename_of(qemu_path);

    std::unique_ptr<VcdWriter> vcd;
    try {
        if (!options.vcd.empty())
            vcd = std::make_unique<VcdWriter>(options.vcd);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ledview: %s\n", e.what());
        return 2;
    }

    std::printf("ledview: booting %s on mcimx6ul-evk (%s); Ctrl-C stops\n",
                options.elf.c_str(), describe_rate(options.shift).c_str());
    std::fflush(stdout);

    std::unique_ptr<QemuProcess> qemu;
    try {
        qemu = std::make_unique<QemuProcess>(qemu_path, qemu_arguments(options.elf, options.shift));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ledview: %s\n", e.what());
        return 2;
    }

    const auto start = Clock::now();
    auto elapsed_us = [&] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    };

    ChangePrinter printer(stdout, isatty(STDOUT_FILENO) != 0);
    PinTracker tracker;
    LineReader reader(qemu->log_fd());
    auto last_change = start;

    RunSummary summary;
    std::string failure;  // why the run failed, beyond the pin sequence
    int signal_seen = 0;
    std::string line;

    for (;;) {
        if ((signal_seen = stop_signal()) != 0) {
            summary.stop_reason = std::string("interrupted by ") + signal_name(signal_seen);
            break;
        }
        auto now = Clock::now();
        auto wait = kPollStep;
        if (options.seconds) {
            auto end = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(*options.seconds));
            if (now >= end) {
                summary.stop_reason = "time up";
                break;
            }
            wait = std::min(wait, std::chrono::duration_cast<milliseconds>(end - now) + milliseconds(1));
        }
        if (now - last_change >= kStallLimit) {
            summary.stop_reason = "pins stuck";
            failure = "no pin change for 60 s";
            break;
        }

        LineReader::Status got = reader.next(line, wait);
        if (got == LineReader::Status::Timeout)
            continue;
        if (got == LineReader::Status::End) {
            auto status = qemu->wait_exit(milliseconds(2000));
            summary.stop_reason = "QEMU ended";
            failure = qemu_name + " ended early (" +
                      (status ? describe_wait_status(*status) : std::string("closed its log")) + ")";
            std::fprintf(stderr, "ledview: %s\n", failure.c_str());
            break;
        }

        LogLine entry = parse_log_line(line, qemu_name);
        if (entry.kind == LogKind::RegisterWrite && entry.addr == kGpio4Dr) {
            auto change = tracker.on_dr_write(entry.value);
            if (!change)
                continue;
            last_change = Clock::now();
            if (options.cycles && change->cycle > *options.cycles) {
                summary.stop_reason = std::to_string(*options.cycles) + (*options.cycles == 1 ? " cycle done" : " cycles done");
                break;
            }
            uint64_t us = elapsed_us();
            printer.change(us / 1e6, *change);
            ++summary.changes;
            if (vcd)
                vcd->levels(us, change->red, change->green);
        } else if (is_fault(entry.kind)) {
            summary.stop_reason = "fault";
            failure = "guest fault: " + entry.text;
            std::fprintf(stderr, "ledview: %s\n", failure.c_str());
            // The lines QEMU adds about an exception follow straight away.
            while (reader.next(line, milliseconds(100)) == LineReader::Status::Line &&
                   parse_log_line(line, qemu_name).kind == LogKind::ExceptionDetail)
                std::fprintf(stderr, "ledview:   %s\n", line.c_str());
            break;
        } else if (entry.kind == LogKind::QemuMessage) {
            std::fprintf(stderr, "%s\n", entry.text.c_str());
        }
    }

    uint64_t end_us = elapsed_us();
    qemu->stop();
    summary.seconds = end_us / 1e6;
    if (vcd)
        vcd->finish(end_us);

    summary.cycles = std::max(0, tracker.cycle() - 1);
    bool cycles_short = options.cycles && summary.cycles < *options.cycles;
    if (!failure.empty())
        summary.verdict = failure;
    else if (!tracker.followed())
        summary.verdict = "pattern broken: " + tracker.problem();
    else if (cycles_short)
        summary.verdict = "pattern followed, but only " + std::to_string(summary.cycles) + " of " +
                          std::to_string(*options.cycles) + " cycles";
    else
        summary.verdict = "pattern followed";
    printer.summary(summary);

    bool ok = failure.empty() && tracker.followed() && !cycles_short;
    if (signal_seen != 0 && signal_seen != SIGINT)
        return 128 + signal_seen;
    return ok ? 0 : 1;
}
