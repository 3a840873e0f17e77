#include "log_line.h"

#include <cctype>
#include <cstdlib>

namespace {

bool starts_with(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// QEMU started with -msg timestamp=on puts "pid@seconds.micros:" before
// each trace line, the host's wall clock when the line was made. Returns the
// rest of the line, and the stamp in stamp_us if there is one.
std::string_view strip_timestamp(std::string_view s, std::optional<uint64_t> &stamp_us)
{
    size_t i = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == 0 || i >= s.size() || s[i] != '@')
        return s;
    size_t colon = s.find(':', i);
    if (colon == std::string_view::npos)
        return s;
    uint64_t seconds = 0, micros = 0;
    int seconds_digits = 0, micro_digits = 0;
    bool in_fraction = false;
    for (size_t j = i + 1; j < colon; ++j) {
        char c = s[j];
        if (c == '.' && !in_fraction) {
            in_fraction = true;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return s;
        } else if (!in_fraction) {
            if (++seconds_digits > 12)  // past the year 33000: not a stamp
                return s;
            seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
        } else if (micro_digits < 6) {
            micros = micros * 10 + static_cast<uint64_t>(c - '0');
            ++micro_digits;
        }
    }
    if (seconds_digits == 0)
        return s;
    for (; micro_digits < 6; ++micro_digits)
        micros *= 10;
    stamp_us = seconds * 1000000 + micros;
    return s.substr(colon + 1);
}

// -msg timestamp=on puts the date before each of QEMU's own messages, as
// in "2026-12-14T12:03:18.113231Z qemu-system-arm: ...": only QEMU's message
// code writes that, in QEMU 7.2 and 10 alike.
bool starts_with_date(std::string_view s)
{
    const std::string_view form = "dddd-dd-ddTdd:dd:dd.";
    if (s.size() <= form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
        if (form[i] == 'd' ? !digit : s[i] != form[i])
            return false;
    }
    size_t i = form.size();
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    return i > form.size() && s.substr(i, 2) == "Z ";
}

// The number after "key " (hex with 0x, else decimal); false if absent.
bool field(std::string_view s, std::string_view key, uint32_t &out)
{
    std::string pattern = " " + std::string(key) + " ";
    size_t at = s.find(pattern);
    if (at == std::string_view::npos)
        return false;
    std::string rest(s.substr(at + pattern.size()));
    char *end = nullptr;
    unsigned long long v = std::strtoull(rest.c_str(), &end, 0);
    if (end == rest.c_str() || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// memory_region_ops_write cpu 0 mr 0x... addr 0x20a8000 value 0x40 size 4 name 'imx.gpio'
bool parse_access(std::string_view s, LogLine &out)
{
    uint32_t addr = 0, value = 0, size = 0;
    if (!field(s, "addr", addr) || !field(s, "value", value) || !field(s, "size", size))
        return false;
    out.addr = addr;
    out.value = value;
    out.size = size;
    size_t q = s.find(" name '");
    if (q != std::string_view::npos) {
        std::string_view name = s.substr(q + 7);
        out.device = std::string(name.substr(0, name.find('\'')));
    }
    return true;
}

// iomuxc0: unimplemented device write (size 4, offset 0x0190, value 0x00000005)
void parse_unimplemented(std::string_view s, size_t marker, LogLine &out)
{
    out.device = std::string(s.substr(0, marker));
    std::string_view rest = s.substr(marker);
    size_t paren = rest.find('(');
    if (paren == std::string_view::npos)
        return;
    std::string fields(rest.substr(paren));
    for (char &c : fields)
        if (c == ',' || c == '(' || c == ')')
            c = ' ';
    fields = " " + fields;
    uint32_t size = 0;
    field(fields, "size", size);
    out.size = size;
    field(fields, "offset", out.addr);
    field(fields, "value", out.value);
}

} // namespace

LogLine parse_log_line(std::string_view line, std::string_view qemu_name)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    LogLine out;
    out.text = std::string(line);
    std::string_view s = strip_timestamp(line, out.stamp_us);

    if (s.find_first_not_of(" \t") == std::string_view::npos) {
        out.kind = LogKind::Blank;
    } else if (starts_with(s, "memory_region_ops_read ") && parse_access(s, out)) {
        out.kind = LogKind::RegisterRead;
    } else if (starts_with(s, "memory_region_ops_write ") && parse_access(s, out)) {
        out.kind = LogKind::RegisterWrite;
    } else if (size_t m = s.find(": unimplemented device "); m != std::string_view::npos) {
        out.kind = LogKind::Unimplemented;
        parse_unimplemented(s, m, out);
    } else if (starts_with(s, "Invalid read at ") || starts_with(s, "Invalid write at ")) {
        out.kind = LogKind::InvalidAccess;
        field(s, "at addr", out.addr);
    } else if (starts_with(s, "Taking exception ")) {
        out.kind = LogKind::Exception;
    } else if (starts_with(s, "...")) {
        out.kind = LogKind::ExceptionDetail;
    } else if (s == "Warning: The guest is now late by 0.0 to 1.0 seconds") {
        // align=on prints this the first time the guest is behind the host
        // clock by any amount, which is as it boots: it tells nothing. A
        // lateness of a second or more gets a note with other numbers.
        out.kind = LogKind::EmptyNote;
    } else if (starts_with_date(s) || (!qemu_name.empty() && starts_with(s, std::string(qemu_name) + ": ")) ||
               starts_with(s, "Warning: The guest is now late by ")) {
        // The last is QEMU's -icount align=on note, printed on its standard
        // output, which is where -D /dev/stdout sends the log as well.
        out.kind = LogKind::QemuMessage;
    } else {
        out.kind = LogKind::GuestError;
    }
    return out;
}

bool is_fault(LogKind kind)
{
    return kind == LogKind::InvalidAccess || kind == LogKind::Exception ||
           kind == LogKind::GuestError;
}
