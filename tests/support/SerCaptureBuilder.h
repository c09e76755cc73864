#pragma once
// SER captures built in the test as a whole: any colour id, depth and byte
// order, the text fields and start times of the header, frames of samples
// and the trailer of per-frame time stamps, in the bytes SerFiles.h lays
// out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "SerFiles.h"

namespace quorvale::testing {

// 100 ns ticks from 0001-01-01 to 1970-01-01.
inline constexpr std::int64_t kSerTicksAtUnixEpoch = 621'355'968'000'000'000;
inline constexpr std::int64_t kSerTicksPerSecond = 10'000'000;

struct SerCaptureBuilder {
    std::int32_t ColorId = 0;  // 0 mono, 8-11 Bayer, 100 RGB, 101 BGR
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Depth = 8;
    // Capture programs write 1 in the byte-order field for big-endian
    // 16-bit samples and 0 for little-endian ones.
    bool BigEndian = false;
    std::optional<std::int32_t> FramesDeclared;  // else the number of frames
    std::string Observer, Instrument, Telescope;
    std::int64_t StartLocal = 0, StartUtc = 0;
    // Samples of each frame, row by row: three per pixel for RGB and BGR.
    std::vector<std::vector<std::uint16_t>> Frames;
    std::vector<std::int64_t> Timestamps;  // the trailer, when not empty

    std::string Header() const {
        SerHeaderFields h;
        h.width = Width;
        h.height = Height;
        h.depth = Depth;
        h.colorId = ColorId;
        h.byteOrder = BigEndian ? 1 : 0;
        h.frameCount = FramesDeclared.value_or(std::int32_t(Frames.size()));
        h.observer = Observer.substr(0, 40);
        h.instrument = Instrument.substr(0, 40);
        h.telescope = Telescope.substr(0, 40);
        h.startLocal = StartLocal;
        h.startUtc = StartUtc;
        return SerBytes(h);
    }

    std::string Bytes() const {
        std::string bytes = Header();
        for (const auto& frame : Frames)
            bytes += SampleBytes(std::vector<int>(frame.begin(), frame.end()), Depth, BigEndian);
        return bytes + TrailerBytes(Timestamps);
    }

    // Writes the capture as the file `path`; false when that fails.
    bool Write(const std::string& path) const {
        try {
            WriteWholeFile(path, Bytes());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

}  // namespace quorvale::testing
