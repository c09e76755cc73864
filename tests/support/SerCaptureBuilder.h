#pragma once
// SER captures built in the test: any colour id, depth and byte order, the
// text fields and start times of the header, frames of samples and the
// trailer of per-frame timestamps.
//
// The 178-byte header: "LUCAM-RECORDER", then little-endian 32-bit fields at
// 14 (camera series id), 18 (colour id), 22 (byte order), 26 (width),
// 30 (height), 34 (bits per sample), 38 (frame count); 40-byte observer,
// instrument and telescope texts at 42, 82 and 122; two 64-bit times at 162
// (local) and 170 (UTC) in 100 ns since 0001-01-01. Frames follow, then one
// 64-bit UTC time per frame.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
    // Samples of each frame, row by row, Planes() per pixel.
    std::vector<std::vector<std::uint16_t>> Frames;
    std::vector<std::int64_t> Timestamps;  // the trailer, when not empty

    int Planes() const { return ColorId == 100 || ColorId == 101 ? 3 : 1; }
    std::size_t FrameSamples() const { return std::size_t(Width) * std::size_t(Height) * std::size_t(Planes()); }

    std::string Header() const {
        std::string bytes(178, '\0');
        bytes.replace(0, 14, "LUCAM-RECORDER");
        Put32(bytes, 18, ColorId);
        Put32(bytes, 22, BigEndian ? 1 : 0);
        Put32(bytes, 26, Width);
        Put32(bytes, 30, Height);
        Put32(bytes, 34, Depth);
        Put32(bytes, 38, FramesDeclared.value_or(std::int32_t(Frames.size())));
        PutText(bytes, 42, Observer);
        PutText(bytes, 82, Instrument);
        PutText(bytes, 122, Telescope);
        Put64(bytes, 162, StartLocal);
        Put64(bytes, 170, StartUtc);
        return bytes;
    }

    // One frame's bytes: a byte per sample up to depth 8, else a 16-bit word
    // in the capture's byte order.
    std::string FrameBytes(const std::vector<std::uint16_t>& samples) const {
        std::string bytes;
        bytes.reserve(samples.size() * (Depth > 8 ? 2 : 1));
        for (const std::uint16_t s : samples) {
            if (Depth <= 8) {
                bytes += char(s & 0xFF);
            } else if (BigEndian) {
                bytes += char(s >> 8);
                bytes += char(s & 0xFF);
            } else {
                bytes += char(s & 0xFF);
                bytes += char(s >> 8);
            }
        }
        return bytes;
    }

    std::string Bytes() const {
        std::string bytes = Header();
        bytes.reserve(bytes.size() + Frames.size() * FrameSamples() * (Depth > 8 ? 2 : 1) + Timestamps.size() * 8);
        for (const auto& frame : Frames) bytes += FrameBytes(frame);
        std::string trailer(Timestamps.size() * 8, '\0');
        for (std::size_t i = 0; i < Timestamps.size(); ++i) Put64(trailer, i * 8, Timestamps[i]);
        return bytes + trailer;
    }

    // Writes the capture as the file `path`; false when that fails.
    bool Write(const std::string& path) const {
        const std::string bytes = Bytes();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(out.flush());
    }

    static void Put32(std::string& bytes, std::size_t at, std::int32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char((std::uint32_t(value) >> (8 * i)) & 0xFF);
    }
    static void Put64(std::string& bytes, std::size_t at, std::int64_t value) {
        for (int i = 0; i < 8; ++i) bytes[at + std::size_t(i)] = char((std::uint64_t(value) >> (8 * i)) & 0xFF);
    }
    static void PutText(std::string& bytes, std::size_t at, const std::string& text) {
        bytes.replace(at, std::min<std::size_t>(text.size(), 40), text.substr(0, 40));
    }
};

}  // namespace quorvale::testing
