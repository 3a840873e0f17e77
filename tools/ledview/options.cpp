/*
 * Turns the argument list into Options, one flag at a time, and builds the help text. Each value
 * is taken from the following argument by the value and name lambdas and checked by a helper
 * against the ranges in options.h. Any bad input throws std::invalid_argument with a sentence for
 * the user. A flag given twice keeps its last value, and --mips and --fast both write the same
 * shift, so the later one wins. The help text is built from the same constants and formatters as
 * the error messages, so both state the same limits.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "icount_rate.h"

namespace {

// With ten significant digits the limits print in full: 0.001 as "0.001" and 1e9 as "1000000000",
// not in exponent form.
std::string format(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The ranges as the messages and --help state them.
std::string seconds_range()
{
    return "from " + format(kMinSeconds) + " to " + format(kMaxSeconds);
}

std::string cycles_range()
{
    return "from 1 to " + std::to_string(kMaxCycles);
}

// "--fast" or "-h" where a value was due: the value was left out, and the
// option after it must not be taken for a file name. "-1" is a value.
bool looks_like_option(const std::string &text)
{
    // A dash followed by a digit, as in "-1", or a lone "-" is a value, so a negative number
    // reaches its parser and gets that parser's message.
    return text.size() >= 2 && text[0] == '-' &&
           (text[1] == '-' || std::isalpha(static_cast<unsigned char>(text[1])));
}

// A finite number, or nullopt. A positive value too small for a double is
// kept as the smallest one: it is tiny, not zero.
std::optional<double> finite_number(const std::string &text)
{
    // strtod of an empty string parses nothing yet leaves end at the terminator, so without this
    // test "" would pass as 0, which --mips reads as flat out.
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    // errno is cleared so that the ERANGE test below sees only this call.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Trailing text ("5x") fails here; inf, nan and overflow to HUGE_VAL fail isfinite.
    if (*end != '\0' || !std::isfinite(v))
        return std::nullopt;
    // On underflow, "1e-400" gives 0 or a denormal with ERANGE and becomes the smallest positive
    // double, so --mips 1e-400 clamps to the slowest shift instead of meaning flat out. The sign
    // is kept, so "-1e-400" is still refused as negative.
    if (errno == ERANGE && std::fabs(v) < std::numeric_limits<double>::min())
        v = std::copysign(std::numeric_limits<double>::denorm_min(), v);
    return v;
}

std::optional<int> mips_shift(const std::string &text)
{
    auto v = finite_number(text);
    if (!v || *v < 0)
        throw std::invalid_argument("--mips wants a finite number >= 0 (0 = flat out), not '" + text + "'");
    // For example, 8 MIPS: log2(1000 / 8) = log2(125) ≈ 6.97, which rounds to shift 7, or 7.8
    // MIPS.
    return shift_for_mips(*v);
}

double seconds(const std::string &text)
{
    auto v = finite_number(text);
    if (!v || *v < kMinSeconds || *v > kMaxSeconds)
        throw std::invalid_argument("--seconds wants a time " + seconds_range() + " s, not '" + text + "'");
    return *v;
}

int cycles(const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    // Base 10, so "010" is ten and "0x10" stops at the x and is refused; overflow of long sets
    // ERANGE.
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < 1 || v > kMaxCycles)
        throw std::invalid_argument("--cycles wants a whole number " + cycles_range() + ", not '" +
                                    text + "'");
    // The range test above bounds v to an int, so the cast keeps its value.
    return static_cast<int>(v);
}

} // namespace

Options parse_options(const std::vector<std::string> &args)
{
    Options o;
    // The default rate holds unless --mips or --fast replaces it.
    o.shift = kDefaultShift;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Advances i past the value it returns, so the loop does not take that value as the next
        // flag; "--vcd --fast" throws "--vcd needs a value (got the option --fast)".
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            if (looks_like_option(args[i + 1]))
                throw std::invalid_argument(a + " needs a value (got the option " + args[i + 1] + ")");
            return args[++i];
        };
        // An empty name would mean the current folder, or for --vcd no
        // waveform at all: neither is what was asked.
        auto name = [&](const char *what) -> const std::string & {
            const std::string &v = value();
            if (v.empty())
                throw std::invalid_argument(a + " wants " + what + ", not an empty string");
            return v;
        };
        if (a == "-h" || a == "--help") {
            // Parsing goes on after --help, so a bad option later in the line is still reported
            // instead of the help.
            o.help = true;
        } else if (a == "--elf") {
            o.elf = name("a file name");
        } else if (a == "--qemu") {
            o.qemu = name("a program name");
        } else if (a == "--mips") {
            // --mips 0 leaves shift empty, just as --fast does.
            o.shift = mips_shift(value());
        } else if (a == "--fast") {
            o.shift.reset();
        } else if (a == "--cycles") {
            o.cycles = cycles(value());
        } else if (a == "--seconds") {
            o.seconds = seconds(value());
        } else if (a == "--vcd") {
            o.vcd = name("a file name");
        } else {
            throw std::invalid_argument("unknown option '" + a + "'");
        }
    }
    return o;
}

std::string usage_text()
{
    return "usage: ledview [options]\n"
           "Boots the blink image on QEMU's i.MX6UL evaluation board model (mcimx6ul-evk)\n"
           "and shows the two LED pins of GPIO4, red (pin 6) and green (pin 7), one line\n"
           "per change, with the pattern and the blink cycle.\n"
           "\n"
           "  --elf FILE      image to boot (default build/blink.elf): a 32-bit\n"
           "                  little-endian ARM executable\n"
           "  --mips N        guest speed in million instructions a second, rounded to one\n"
           "                  QEMU offers: " + offered_rates() + ";\n"
           "                  slower or faster than those gives the slowest or fastest;\n"
           "                  default " + describe_rate(kDefaultShift) +
           " (about 1.3 s per half-cycle); 0 = flat out\n"
           "  --fast          flat out, same as --mips 0\n"
           "  --cycles N      stop after N blink cycles, N " + cycles_range() + ";\n"
           "                  exit 0 only if the pins kept the pattern; a change\n"
           "                  out of the pattern ends the run at once\n"
           "  --seconds S     stop after S seconds, S " + seconds_range() + "\n"
           "  --vcd FILE      also write the pin levels to FILE as a VCD waveform\n"
           "                  (not the image nor QEMU; its folder must exist)\n"
           "  --qemu PROGRAM  QEMU to run (default qemu-system-arm on PATH)\n"
           "  -h, --help      this text\n"
           "\n"
           "Times count from QEMU's start, on the host's monotonic clock: a step of the\n"
           "wall clock (NTP, a change of date, a resume from suspend) moves neither\n"
           "--seconds nor the 60 s stall rule. Each change is timed by QEMU's stamp on its\n"
           "log line (when QEMU made it), however late the viewer reads it.\n"
           "\n"
           "Ctrl-C stops the run and prints the summary. On a terminal a high red pin is\n"
           "bold red, a high green pin bold green and a low pin dim, unless NO_COLOR is set\n"
           "(to anything but the empty string).\n"
           "\n"
           "Exit status:\n"
           "  0      the pins were set up (clock gates on, both pads on GPIO4, both pins\n"
           "         outputs) and then blinked (at least one switch to off and back to on,\n"
           "         and the --cycles asked for) in the expected order\n"
           "  1      the pins did not (\"no blink seen\", \"set-up incomplete\", \"pattern\n"
           "         broken\"), the guest faulted, QEMU ended, no pin changed for 60 s, a\n"
           "         write to standard output or the --vcd file failed, or standard output\n"
           "         was closed (a quiet stop)\n"
           "  2      refused before QEMU starts: a bad command line, a missing or bad image,\n"
           "         a --vcd file that cannot be opened or that is the image, the QEMU\n"
           "         program or what standard output or error writes to, a missing or\n"
           "         unusable QEMU; an earlier --vcd file is then left as it was\n"
           "  128+N  ended by signal N other than SIGINT (SIGTERM 143, SIGHUP 129, a\n"
           "         terminal's hang-up included); after SIGINT, the status above\n"
           "\n"
           "A stop signal ends the run even while standard output waits for a reader that\n"
           "takes nothing: what it has not taken 2 s after the signal is dropped.\n"
           "However the viewer ends, QEMU ends with it, as long as it stays in the process\n"
           "group it was started in (a --qemu wrapper that runs it under setsid does not).\n";
}
