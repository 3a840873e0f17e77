// The two LED pins as a VCD waveform (IEEE 1364 value change dump), for
// GTKWave or PulseView. Time is in microseconds since QEMU was started.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

class VcdWriter {
public:
    // Opens path and writes the header; both pins start unknown (x).
    // Throws std::runtime_error if the file cannot be written.
    explicit VcdWriter(const std::string &path);

    // Records the levels at time us. Times never go backwards in the file:
    // a change at or before the last one is put 1 us after it, so a pass
    // through a short state keeps its place.
    void levels(uint64_t us, bool red, bool green);

    // Marks the end of the recording, so the last levels have a length.
    void finish(uint64_t us);

private:
    void stamp(uint64_t us);

    std::ofstream out_;
    std::optional<uint64_t> last_us_;
    std::optional<bool> red_, green_;
};
