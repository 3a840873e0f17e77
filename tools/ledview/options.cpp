#include "options.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "icount_rate.h"

namespace {

double number(const std::string &option, const std::string &text)
{
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0)
        throw std::invalid_argument(option + " wants a number >= 0, not '" + text + "'");
    return v;
}

int whole_number(const std::string &option, const std::string &text)
{
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > 1000000000)
        throw std::invalid_argument(option + " wants a whole number >= 1, not '" + text + "'");
    return static_cast<int>(v);
}

} // namespace

Options parse_options(const std::vector<std::string> &args)
{
    Options o;
    o.shift = kDefaultShift;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--elf") {
            o.elf = value();
        } else if (a == "--qemu") {
            o.qemu = value();
        } else if (a == "--mips") {
            o.shift = shift_for_mips(number(a, value()));
        } else if (a == "--fast") {
            o.shift.reset();
        } else if (a == "--cycles") {
            o.cycles = whole_number(a, value());
        } else if (a == "--seconds") {
            double s = number(a, value());
            if (s <= 0)
                throw std::invalid_argument("--seconds wants a time > 0");
            o.seconds = s;
        } else if (a == "--vcd") {
            o.vcd = value();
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
           "  --elf FILE      image to boot (default build/blink.elf)\n"
           "  --mips N        guest speed in million instructions a second, rounded to one\n"
           "                  QEMU offers: " + offered_rates() + ";\n"
           "                  default " + describe_rate(kDefaultShift) +
           " (about 1.3 s per half-cycle); 0 = flat out\n"
           "  --fast          flat out, same as --mips 0\n"
           "  --cycles N      stop after N blink cycles; exit 0 only if the pins kept the pattern\n"
           "  --seconds S     stop after S seconds\n"
           "  --vcd FILE      also write the pin levels to FILE as a VCD waveform\n"
           "  --qemu PROGRAM  QEMU to run (default qemu-system-arm on PATH)\n"
           "  -h, --help      this text\n"
           "\n"
           "Ctrl-C stops the run and prints the summary. Exit status: 0 if the pins kept\n"
           "the blink pattern (and --cycles, if given, was reached); 1 if they did not,\n"
           "the guest faulted, QEMU ended by itself or nothing changed for 60 s;\n"
           "2 for a bad command line, a missing image or a missing QEMU;\n"
           "128+N if ended by signal N other than SIGINT (SIGTERM, SIGHUP).\n"
           "However the viewer ends, QEMU ends with it, as long as it stays in the process\n"
           "group it was started in (a --qemu wrapper that runs it under setsid does not).\n";
}
