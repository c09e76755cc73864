#pragma once
// A new SER file made from frames of a capture: the capture's own header
// with the width, height and frame count changed and every other byte as it
// was (observer, instrument, telescope, colour id, depth, byte-order field,
// both start times, the camera series id), then the frames' samples as
// stored, then, when asked for, the trailer of time stamps. Stacking
// programs and ffmpeg read it as they read the capture.
//
// The file is written through AtomicFile into its folder and takes the
// first free name of a series when finished, so nothing half-written is ever
// seen and no file is replaced.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/FileWriter.h"
#include "ser/SerHeader.h"

namespace quorvale {

// The 178 bytes of `source` (a capture's header as stored) with the width,
// height and frame count set; nothing else changes.
std::string DerivedSerHeader(std::span<const unsigned char> source, std::int32_t width, std::int32_t height,
                             std::int32_t frames);

// Name `count` of the series FOLDER/NAME.ser (0), FOLDER/NAME[1].ser,
// FOLDER/NAME[2].ser, ... for `path` = FOLDER/NAME.ser: the number goes
// before the file name's extension, whatever it is, or at its end without one.
std::string SeriesName(const std::string& path, long long count);

class SerFileWriter {
public:
    // A file of `frames` frames of `width` x `height` pixels laid out as
    // `source` says (samples per pixel, bytes per sample), with a trailer
    // when `timestamps`. `sourceBytes` are the capture's 178 header bytes.
    SerFileWriter(NewFileIn where, const SerHeader& source, std::span<const unsigned char> sourceBytes,
                  std::int32_t width, std::int32_t height, std::int32_t frames, bool timestamps,
                  FileOps& ops = SystemFileOps());

    // Bytes of one frame of the new size.
    std::uint64_t FrameBytes() const { return frameBytes_; }

    // The next frame's samples, exactly FrameBytes() of them.
    void AddFrame(std::span<const unsigned char> samples);

    // After the last frame: the trailer (one stamp per frame, in the frames'
    // order, or none without one), then the file takes the first free name
    // of nameOf(0), nameOf(1), ...; returns it. Throws std::logic_error when
    // fewer frames or stamps were given than declared.
    std::string Finish(std::span<const std::int64_t> stamps, const std::function<std::string(long long)>& nameOf);

    std::uint64_t Size() const { return file_.Size(); }

private:
    AtomicFile file_;
    std::uint64_t frameBytes_ = 0;
    std::int32_t frames_ = 0;
    std::int32_t written_ = 0;
    static constexpr std::uint64_t kWriteBackBytes = 8 << 20;
    std::uint64_t writtenBack_ = 0;
    bool timestamps_ = false;
};

}  // namespace quorvale
