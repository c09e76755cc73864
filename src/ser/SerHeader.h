#pragma once
// The SER capture header: the one place that knows its layout.
//
// A SER file is a 178-byte header, the frames one after the other, and
// optionally a trailer of one UTC time stamp per frame. Header integers are
// little-endian, whatever the byte-order field says:
//
//   offset size  field
//        0   14  "LUCAM-RECORDER"
//       14    4  camera series id (LuID)
//       18    4  colour id: 0 mono; 8-11 Bayer RGGB, GRBG, GBRG, BGGR;
//                16-19 the CMY Bayer family; 100 RGB; 101 BGR
//       22    4  byte order of 16-bit samples (see BigEndian)
//       26    4  width in pixels
//       30    4  height in pixels
//       34    4  bits per sample, 1 to 16
//       38    4  frame count
//       42   40  observer    (text, padded with spaces or NULs)
//       82   40  instrument  (text)
//      122   40  telescope   (text)
//      162    8  start time, local (100-ns counts since 0001-01-01; 0: unknown)
//      170    8  start time, UTC (the same)
//
// Frame n (from 0) starts at 178 + n * FrameBytes(): rows from the top, each
// pixel one sample (three, R G B or B G R, for ids 100 and 101), a sample
// being one byte up to 8 bits and a 16-bit word from 9 to 16. The trailer
// follows the last declared frame: 8 bytes per frame, little-endian, in the
// same 100-ns counts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace quorvale {

inline constexpr std::int64_t kSerHeaderSize = 178;
inline constexpr std::string_view kSerSignature = "LUCAM-RECORDER";

// How a capture's samples make a picture.
enum class SerColour { Mono, BayerRggb, BayerGrbg, BayerGbrg, BayerBggr, Rgb, Bgr };

struct SerHeader {
    // The header bytes the file holds (at most 178); fields past them read 0.
    std::size_t BytesRead = 0;
    bool Signature = false;  // the file starts with "LUCAM-RECORDER"

    std::int32_t LuId = 0;
    std::int32_t ColourId = 0;
    std::int32_t ByteOrder = 0;  // the raw field
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t PixelDepth = 0;
    std::int32_t FrameCount = 0;
    // The fields' bytes as stored, trailing spaces and NULs cut off; not
    // necessarily UTF-8.
    std::string Observer;
    std::string Instrument;
    std::string Telescope;
    std::int64_t StartLocal = 0;  // raw 100-ns counts
    std::int64_t StartUtc = 0;

    bool Complete() const { return BytesRead == std::size_t(kSerHeaderSize); }

    // Capture programs write 0 in the byte-order field for little-endian
    // words and 1 for big-endian ones: the opposite of what the format's own
    // document says, and every reader follows the programs, as we do. Any
    // value but 0 counts as big-endian. 8-bit samples have no byte order.
    bool BigEndian() const { return ByteOrder != 0; }

    // How the samples are read: the CMY Bayer family (16-19) and any id not
    // listed above are read as mono.
    SerColour Colour() const;
    // "mono", "bayer-rggb", "bayer-grbg", "bayer-gbrg", "bayer-bggr", "rgb",
    // "bgr", or "unknown-<id>" for an id read as mono that is not 0.
    std::string ColourName() const;

    int SamplesPerPixel() const;  // 3 for RGB and BGR, otherwise 1
    int BytesPerSample() const;   // 1 up to 8 bits, otherwise 2
    // Bytes of one frame, or nothing when width or height is below 1 (or the
    // product does not fit 64 bits).
    std::optional<std::uint64_t> FrameBytes() const;
    // Where frame `index` starts, or nothing when that is past 2^63.
    std::optional<std::uint64_t> FrameOffset(std::int64_t index) const;
    // Where the trailer starts: after FrameCount frames.
    std::optional<std::uint64_t> TrailerOffset() const;
};

// The header in `bytes` (the start of a file; fewer than 178 bytes leave the
// fields past them 0).
SerHeader ParseSerHeader(std::span<const unsigned char> bytes);
// Reads and parses the first 178 bytes of `file` (fewer when it is shorter).
SerHeader ReadSerHeader(ReadOnlyFile& file);

// Why `header` is not one of a SER capture, in words that follow the file's
// name ("not a SER file (it does not start with "LUCAM-RECORDER")"), or
// nothing when it is one: the signature, a header cut short, a width or a
// height below 1, a depth outside 1 to 16. (A frame count below 0 is taken
// as it is: it declares no frame.)
std::optional<std::string> SerHeaderProblem(const SerHeader& header);

}  // namespace quorvale
