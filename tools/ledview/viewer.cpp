#include "viewer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>

#include "change_printer.h"
#include "icount_rate.h"
#include "line_reader.h"
#include "log_line.h"
#include "output_file.h"
#include "pin_tracker.h"
#include "printable_text.h"
#include "qemu_command.h"
#include "qemu_messages.h"
#include "qemu_process.h"
#include "run_clock.h"
#include "set_up_tracker.h"
#include "stop_rules.h"
#include "stop_signals.h"
#include "vcd_writer.h"
#include "verdict.h"

namespace {

using std::chrono::milliseconds;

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

void tell(const std::string &message)
{
    OutputFile(STDERR_FILENO, "standard error").write("ledview: " + message + "\n");
}

// How a run ended.
struct RunEnd {
    std::string reason;   // for the summary: "time up", "fault", ...
    uint64_t at_us = 0;
    std::string failure;  // why the run failed, beyond the pin sequence
    int signal = 0;       // the stop signal that ended it, if any
    bool no_summary = false;  // standard output failed
};

RunEnd failed(const std::string &reason, uint64_t at_us, const std::string &failure)
{
    tell(failure);
    return {reason, at_us, failure, 0, false};
}

RunEnd interrupted(int sig, uint64_t at_us)
{
    return {std::string("interrupted by ") + signal_name(sig), at_us, "", sig, false};
}

// The exit status of a run that ended as end did, with the pins judged as
// verdict: a stop signal other than SIGINT gives 128+N; Ctrl-C leaves it
// to the verdict.
int run_status(const RunEnd &end, const Verdict &verdict)
{
    if (end.signal != 0 && end.signal != SIGINT)
        return 128 + end.signal;
    if (end.no_summary && end.signal == 0)
        return 1;
    return verdict.ok ? 0 : 1;
}

// Where the run's changes go: the lines on standard output and the waveform.
class RunOutput {
public:
    RunOutput(OutputFile &out, VcdWriter *vcd) : out_(out), printer_(out, colour_wanted(out.fd())), vcd_(vcd) {}

    // False if a write failed; then failure_end() tells how the run ends.
    bool change(uint64_t us, const PinChange &c)
    {
        if (!printer_.change(us / 1e6, c))
            return false;
        ++changes_;
        return !vcd_ || vcd_->levels(us, c.red, c.green);
    }

    RunEnd failure_end(uint64_t us) const
    {
        // A stop signal decides how the run ends: a terminal that hung up
        // (EIO, with its SIGHUP a moment behind), a reader that left with
        // it or one that took nothing in the grace is part of that stop.
        int sig = stop_signal();
        if (out_.error() == EIO && sig == 0)
            sig = await_stop_signal(std::chrono::milliseconds(200));
        if (out_.error() != 0 && sig != 0) {
            RunEnd end = interrupted(sig, us);
            end.no_summary = true;
            return end;
        }
        if (out_.error() == EPIPE)  // the reader has gone: a stop, quietly
            return {"output closed", us, out_.problem(), 0, true};
        if (out_.error() != 0) {
            RunEnd end = failed("output failed", us, out_.problem());
            end.no_summary = true;
            return end;
        }
        // A waveform that failed is told and fails the run; a stop signal
        // still gives its status.
        RunEnd end = failed("waveform failed", us, vcd_->problem());
        end.signal = sig;
        return end;
    }

    // Closes the waveform; false if it could not be written in full.
    bool finish(uint64_t us) { return !vcd_ || vcd_->finish(us); }

    int changes() const { return changes_; }
    ChangePrinter &printer() { return printer_; }

private:
    OutputFile &out_;
    ChangePrinter printer_;
    VcdWriter *vcd_;
    int changes_ = 0;
};

// How often the loop looks at QEMU's messages and asks whether QEMU (or
// a wrapper) has ended, even while its log keeps coming.
constexpr auto kCheckStep = milliseconds(100);
// Once QEMU has ended, what it left in its log still counts, for as long
// as this: a process that kept the log open could otherwise hold the run.
constexpr auto kAfterEnd = milliseconds(1000);

// QEMU has ended (or closed its log): its last messages, then the end.
RunEnd qemu_ended(QemuMessages &messages, const std::string &qemu_name, const RunClock &clock,
                  std::optional<int> status)
{
    messages.show_rest(milliseconds(100), milliseconds(1000));
    return failed("QEMU ended", clock.now_us(),
                  qemu_name + " ended early (" +
                      (status ? describe_wait_status(*status) : std::string("closed its log")) + ")");
}

// Follows QEMU's log until a stop rule, a signal, a fault or QEMU's end.
RunEnd follow_log(QemuProcess &qemu, QemuMessages &messages, const std::string &qemu_name,
                  const Options &options, RunClock &clock, PinTracker &tracker, SetUpTracker &set_up,
                  RunOutput &output)
{
    StopRules rules({options.cycles, options.seconds});
    LineReader reader(qemu.log_fd());
    std::string line;
    auto next_check = std::chrono::steady_clock::now();
    std::optional<int> exit_status;  // set once QEMU has ended
    std::chrono::steady_clock::time_point give_up;  // then: the last moment to read its log

    for (;;) {
        if (int sig = stop_signal())
            return interrupted(sig, clock.now_us());

        // QEMU's end is seen here, not as the end of its log: another
        // process (a wrapper's helper) may hold the log open.
        auto now = std::chrono::steady_clock::now();
        if (now >= next_check) {
            messages.show_waiting();
            if (!exit_status && (exit_status = qemu.wait_exit(milliseconds(0))))
                give_up = now + kAfterEnd;
            if (exit_status && now >= give_up)
                return qemu_ended(messages, qemu_name, clock, exit_status);
            next_check = now + kCheckStep;
        }

        switch (reader.next(line, std::min(rules.wait_from(clock.now_us()), kCheckStep))) {
        case LineReader::Status::Line:
            break;
        case LineReader::Status::Partial:
            continue;
        case LineReader::Status::Timeout:
            // All that QEMU wrote has been read: now judge time and stalls.
            if (exit_status)
                return qemu_ended(messages, qemu_name, clock, exit_status);
            if (auto stop = rules.on_idle(clock.now_us())) {
                if (!stop->failure.empty())
                    tell(stop->failure);
                return {stop->reason, stop->at_us, stop->failure, 0, false};
            }
            continue;
        case LineReader::Status::TooLong:
            return failed("fault", clock.now_us(),
                          qemu_name + " wrote a log line longer than " +
                              std::to_string(LineReader::kMaxLine) + " bytes: " +
                              printable_text(line.substr(0, 80)) + "...");
        case LineReader::Status::End:
            if (!exit_status)
                exit_status = qemu.wait_exit(milliseconds(2000));
            return qemu_ended(messages, qemu_name, clock, exit_status);
        }

        LogLine entry = parse_log_line(line, qemu_name);
        if (entry.kind == LogKind::RegisterWrite && entry.addr == kGpio4Dr) {
            PinTracker next = tracker;
            auto change = next.on_dr_write(entry.value);
            if (!change)
                continue;
            uint64_t us = clock.at(entry.stamp_us);
            if (auto stop = rules.on_change(us, change->cycle)) {
                if (stop->change_counts)
                    tracker = next;
                return {stop->reason, stop->at_us, stop->failure, 0, false};
            }
            tracker = next;
            if (change->cycle >= 1)
                set_up.blink_started();
            if (!output.change(us, *change))
                return output.failure_end(us);
            // Counting cycles is a check: once the pattern is broken its
            // outcome is known, and the broken pattern may never reach the
            // count (or stand still long enough for the stall rule).
            if (options.cycles && !tracker.followed())
                return {"pattern broken", us, "", 0, false};
        } else if (entry.kind == LogKind::RegisterWrite) {
            set_up.on_write(entry.addr, entry.value);
        } else if (is_fault(entry.kind)) {
            RunEnd end = failed("fault", clock.at(entry.stamp_us), "guest fault: " + printable_text(entry.text));
            // The lines QEMU adds about an exception follow straight away.
            for (int i = 0; i < 16 && reader.next(line, milliseconds(100)) == LineReader::Status::Line &&
                            parse_log_line(line, qemu_name).kind == LogKind::ExceptionDetail;
                 ++i)
                tell("  " + printable_text(line));
            return end;
        } else if (entry.kind == LogKind::QemuMessage) {
            show_qemu_line(entry.text);
        }
    }
}

} // namespace

int run_viewer(const Options &options, const std::string &qemu_path)
{
    // A reader that goes away then shows as EPIPE from write(), which ends
    // the run in order instead of killing the viewer.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string qemu_name = basename_of(qemu_path);
    OutputFile out(STDOUT_FILENO, "standard output");

    // Opened now, to refuse one that cannot be, but emptied only once QEMU
    // has started: a start that fails leaves an earlier waveform as it was.
    std::unique_ptr<VcdWriter> vcd;
    try {
        if (!options.vcd.empty())
            vcd = std::make_unique<VcdWriter>(options.vcd);
    } catch (const std::exception &e) {
        tell(e.what());
        return 2;
    }
    RunOutput output(out, vcd.get());
    if (!out.write("ledview: booting " + options.elf + " on mcimx6ul-evk (" +
                   describe_rate(options.shift) + "); Ctrl-C stops\n"))
        return run_status(output.failure_end(0), Verdict{});

    std::unique_ptr<QemuProcess> qemu;
    try {
        qemu = std::make_unique<QemuProcess>(qemu_path, qemu_arguments(options.elf, options.shift));
    } catch (const std::exception &e) {
        tell(e.what());
        return 2;
    }
    RunClock clock;  // the run's times count from here
    if (vcd && !vcd->begin())
        return run_status(output.failure_end(0), Verdict{});

    PinTracker tracker;
    SetUpTracker set_up;
    QemuMessages messages(qemu->message_fd());
    RunEnd end = follow_log(*qemu, messages, qemu_name, options, clock, tracker, set_up, output);
    // What QEMU said before the end is shown, however soon the run ended
    // (a warning at start-up, on a run that took less than a check step).
    messages.show_waiting();
    qemu->stop();
    if (!output.finish(end.at_us) && end.failure.empty())
        end = output.failure_end(end.at_us);

    Verdict verdict = judge_run(tracker, set_up.missing(), options.cycles, end.failure);
    if (end.no_summary)
        return run_status(end, verdict);
    RunSummary summary;
    summary.stop_reason = end.reason;
    summary.seconds = end.at_us / 1e6;
    summary.cycles = tracker.cycles_done();
    summary.changes = output.changes();
    summary.verdict = verdict.text;
    if (!output.printer().summary(summary))
        return run_status(output.failure_end(end.at_us), verdict);
    return run_status(end, verdict);
}
