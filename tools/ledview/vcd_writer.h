// The two LED pins as a VCD waveform (IEEE 1364 value change dump), for
// GTKWave or PulseView. Time is in microseconds since QEMU was started.
// Every write is checked: a waveform that could not be written in full is
// reported, never passed off as done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output_file.h"

class VcdWriter {
public:
    // Opens path for writing, creating it if need be, but leaves what it
    // holds: a run that never starts costs no earlier waveform. Throws
    // std::runtime_error("cannot write PATH: REASON") if it cannot be opened.
    explicit VcdWriter(const std::string &path);
    ~VcdWriter();

    // QEMU has started: empties the file and writes the header; both pins
    // start unknown (x). False if that failed.
    bool begin();

    VcdWriter(const VcdWriter &) = delete;
    VcdWriter &operator=(const VcdWriter &) = delete;

    // Records the levels at time us. Times never go backwards in the file:
    // a change at or before the last one is put 1 us after it, so a pass
    // through a short state keeps its place. False once a write has failed.
    bool levels(uint64_t us, bool red, bool green);

    // Marks the end of the recording (if it was begun), so the last levels
    // have a length, and closes the file. False if any write or the close
    // failed.
    bool finish(uint64_t us);

    // "cannot write PATH: REASON", once a write has failed.
    std::string problem() const { return out_.problem(); }

private:
    bool stamp(uint64_t us);

    OutputFile out_;
    bool open_ = false;
    bool begun_ = false;
    std::optional<uint64_t> last_us_;
    std::optional<bool> red_, green_;
};
