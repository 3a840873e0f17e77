#include "viewer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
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
#include "qemu_process.h"
#include "run_clock.h"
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

// Where the run's changes go: the lines on standard output and the waveform.
class RunOutput {
public:
    RunOutput(OutputFile &out, VcdWriter *vcd)
        : out_(out), printer_(out, isatty(out.fd()) != 0), vcd_(vcd) {}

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
        if (out_.error() == EPIPE)  // the reader has gone: a stop, quietly
            return {"output closed", us, out_.problem(), 0, true};
        if (out_.error() != 0) {
            RunEnd end = failed("output failed", us, out_.problem());
            end.no_summary = true;
            return end;
        }
        return failed("waveform failed", us, vcd_->problem());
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

// Follows QEMU's log until a stop rule, a signal, a fault or QEMU's end.
RunEnd follow_log(QemuProcess &qemu, const std::string &qemu_name, const Options &options,
                  RunClock &clock, PinTracker &tracker, RunOutput &output)
{
    StopRules rules({options.cycles, options.seconds});
    LineReader reader(qemu.log_fd());
    std::string line;

    for (;;) {
        if (int sig = stop_signal())
            return {std::string("interrupted by ") + signal_name(sig), clock.now_us(), "", sig, false};

        switch (reader.next(line, rules.wait_from(clock.now_us()))) {
        case LineReader::Status::Line:
            break;
        case LineReader::Status::Partial:
            continue;
        case LineReader::Status::Timeout:
            // All that QEMU wrote has been read: now judge time and stalls.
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
        case LineReader::Status::End: {
            auto status = qemu.wait_exit(milliseconds(2000));
            return failed("QEMU ended", clock.now_us(),
                          qemu_name + " ended early (" +
                              (status ? describe_wait_status(*status) : std::string("closed its log")) + ")");
        }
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
            if (!output.change(us, *change))
                return output.failure_end(us);
        } else if (is_fault(entry.kind)) {
            RunEnd end = failed("fault", clock.at(entry.stamp_us), "guest fault: " + printable_text(entry.text));
            // The lines QEMU adds about an exception follow straight away.
            for (int i = 0; i < 16 && reader.next(line, milliseconds(100)) == LineReader::Status::Line &&
                            parse_log_line(line, qemu_name).kind == LogKind::ExceptionDetail;
                 ++i)
                tell("  " + printable_text(line));
            return end;
        } else if (entry.kind == LogKind::QemuMessage) {
            OutputFile(STDERR_FILENO, "standard error").write(printable_text(entry.text) + "\n");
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

    std::unique_ptr<VcdWriter> vcd;
    try {
        if (!options.vcd.empty())
            vcd = std::make_unique<VcdWriter>(options.vcd);
    } catch (const std::exception &e) {
        tell(e.what());
        return 2;
    }
    if (vcd && vcd->failed()) {
        tell(vcd->problem());
        return 1;
    }
    RunOutput output(out, vcd.get());
    if (!out.write("ledview: booting " + options.elf + " on mcimx6ul-evk (" +
                   describe_rate(options.shift) + "); Ctrl-C stops\n")) {
        output.failure_end(0);
        return 1;
    }

    std::unique_ptr<QemuProcess> qemu;
    try {
        qemu = std::make_unique<QemuProcess>(qemu_path, qemu_arguments(options.elf, options.shift));
    } catch (const std::exception &e) {
        tell(e.what());
        return 2;
    }
    RunClock clock;  // the run's times count from here

    PinTracker tracker;
    RunEnd end = follow_log(*qemu, qemu_name, options, clock, tracker, output);
    qemu->stop();
    if (!output.finish(end.at_us) && end.failure.empty())
        end = output.failure_end(end.at_us);
    if (end.no_summary)
        return 1;

    Verdict verdict = judge_run(tracker, options.cycles, end.failure);
    RunSummary summary;
    summary.stop_reason = end.reason;
    summary.seconds = end.at_us / 1e6;
    summary.cycles = tracker.cycles_done();
    summary.changes = output.changes();
    summary.verdict = verdict.text;
    if (!output.printer().summary(summary)) {
        output.failure_end(end.at_us);
        return 1;
    }
    if (end.signal != 0 && end.signal != SIGINT)
        return 128 + end.signal;
    return verdict.ok ? 0 : 1;
}
