/*
 * Builds a SER file front to back: the constructor reserves room and writes the header, AddFrame
 * appends one frame at a time, and Finish adds the trailer and commits the file under a name. The
 * header states the frame count before any frame arrives, so written_ is held against frames_:
 * AddFrame refuses one too many, Finish one too few. Both throw std::logic_error when the count is
 * off.
 */
#include "ser/SerWriter.h"

#include <stdexcept>

#include "platform/FileSystem.h"

namespace quorvale {
namespace {

// Least significant byte first, whatever the host's byte order: 640 (0x280) is stored as 80 02 00
// 00.
void PutInt32LE(std::string& bytes, std::size_t offset, std::int32_t value) {
    const auto v = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Header fields the new file changes, at their offsets (SerHeader.h).
constexpr std::size_t kWidthAt = 26, kHeightAt = 30, kFrameCountAt = 38;

}  // namespace

std::string DerivedSerHeader(std::span<const unsigned char> source, std::int32_t width, std::int32_t height,
                             std::int32_t frames) {
    if (source.size() < std::size_t(kSerHeaderSize)) throw std::invalid_argument("a SER header has 178 bytes");
    std::string bytes(reinterpret_cast<const char*>(source.data()), std::size_t(kSerHeaderSize));
    PutInt32LE(bytes, kWidthAt, width);
    PutInt32LE(bytes, kHeightAt, height);
    PutInt32LE(bytes, kFrameCountAt, frames);
    return bytes;
}

std::string SeriesName(const std::string& path, long long count) {
    if (count == 0) return path;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot before the file name belongs to a folder, not to an extension: for /a.b/c and count 2
    // the number goes at the end, /a.b/c[2].
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    return path.substr(0, dot) + "[" + std::to_string(count) + "]" + path.substr(dot);
}

SerFileWriter::SerFileWriter(NewFileIn where, const SerHeader& source, std::span<const unsigned char> sourceBytes,
                             std::int32_t width, std::int32_t height, std::int32_t frames, bool timestamps,
                             FileOps& ops)
    : file_(std::move(where), ops), frames_(frames), timestamps_(timestamps) {
    if (width < 1 || height < 1 || frames < 0) throw std::invalid_argument("a SER file of no frame size");
    // Width x height fits 62 bits, and times at most 6 bytes a pixel 64.
    frameBytes_ = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(source.SamplesPerPixel()) *
                  std::uint64_t(source.BytesPerSample());
    // The whole file's room at once: a full disk is named before any frame
    // is copied, and the writes need not find room as they go.
    std::uint64_t total = 0;
    // Each stamp takes 8 bytes: ten 640 x 480 frames of one byte a pixel with stamps need (307200
    // + 8) x 10 + 178 = 3072258 bytes. When this sum does not fit 64 bits, nothing is reserved.
    if (!__builtin_mul_overflow(frameBytes_ + (timestamps ? 8 : 0), std::uint64_t(frames), &total) &&
        !__builtin_add_overflow(total, std::uint64_t(kSerHeaderSize), &total))
        file_.Reserve(total);
    file_.Write(DerivedSerHeader(sourceBytes, width, height, frames));
}

void SerFileWriter::AddFrame(std::span<const unsigned char> samples) {
    // Both checks come before the write, so a refused frame leaves the file and the count as they
    // were.
    if (samples.size() != frameBytes_) throw std::logic_error("a frame of another size");
    if (written_ == frames_) throw std::logic_error("more frames than declared");
    file_.Write(samples.data(), samples.size());
    ++written_;
    // The disk writes while the next frames come, not all at the end.
    if (file_.Size() - writtenBack_ >= kWriteBackBytes) {
        file_.StartWriteBack();
        writtenBack_ = file_.Size();
    }
}

std::string SerFileWriter::Finish(std::span<const std::int64_t> stamps,
                                  const std::function<std::string(long long)>& nameOf) {
    if (written_ != frames_) throw std::logic_error("fewer frames than declared");
    // Without a trailer, the stamps are not looked at, and their number does not matter.
    if (timestamps_) {
        if (stamps.size() != std::size_t(frames_)) throw std::logic_error("a time stamp for each frame");
        std::string trailer(stamps.size() * 8, '\0');
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            const auto v = std::uint64_t(stamps[i]);
            for (std::size_t b = 0; b < 8; ++b) trailer[8 * i + b] = char((v >> (8 * b)) & 0xFF);
        }
        file_.Write(trailer);
    }
    return file_.CommitNew(nameOf);
}

}  // namespace quorvale
