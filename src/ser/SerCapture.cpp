/*
 * Opens a capture, works out once from its header and size which frames and stamps the file holds,
 * then reads them on request. The constructor throws on a header with a problem, so the other
 * methods start from a checked one. Frame requests pass CheckIndex before decoding, while stamp
 * requests are clipped to the declared range instead.
 */
#include "ser/SerCapture.h"

#include <algorithm>
#include <stdexcept>

namespace quorvale {

SerCapture::SerCapture(const std::string& path) : path_(path), file_(path) {
    header_ = ReadSerHeader(file_);
    if (const auto problem = SerHeaderProblem(header_)) throw std::runtime_error(path_ + ": " + *problem);
    size_ = file_.Size();

    const std::uint64_t frameBytes = header_.FrameBytes().value_or(0);
    const auto held = std::uint64_t(std::max<std::int64_t>(0, size_ - kSerHeaderSize));
    // Integer division drops a partial last frame: data for 2.5 frames gives 2. The upper clamp
    // keeps trailer bytes from counting as frames.
    framesPresent_ =
        std::clamp<std::int64_t>(frameBytes ? std::int64_t(held / frameBytes) : 0, 0, std::max(header_.FrameCount, 0));
    // The trailer is whole when the file reaches past its last stamp.
    const auto trailer = header_.TrailerOffset();
    // The offset is compared with the size first because the unsigned subtraction would wrap for a
    // file that ends before its trailer.
    hasTimestamps_ = header_.FrameCount > 0 && trailer && *trailer <= std::uint64_t(size_) &&
                     std::uint64_t(size_) - *trailer >= 8 * std::uint64_t(header_.FrameCount);
}

std::vector<std::int64_t> SerCapture::Timestamps(std::int64_t first, std::int64_t count) const {
    std::vector<std::int64_t> stamps;
    first = std::max<std::int64_t>(first, 0);
    // A `first` beyond the declared frames makes this zero or negative, and the result is then
    // empty.
    count = std::min(count, std::int64_t(header_.FrameCount) - first);
    if (!hasTimestamps_ || count <= 0) return stamps;
    std::vector<unsigned char> bytes(std::size_t(count) * 8);
    file_.ReadAt(bytes.data(), bytes.size(), std::int64_t(*header_.TrailerOffset()) + first * 8);
    stamps.resize(std::size_t(count));
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        std::uint64_t v = 0;
        for (int b = 7; b >= 0; --b) v = v << 8 | bytes[8 * i + std::size_t(b)];
        stamps[i] = std::int64_t(v);
    }
    return stamps;
}

void SerCapture::CheckIndex(std::int64_t index) const {
    if (index < 0 || index >= std::max<std::int64_t>(header_.FrameCount, 1))
        throw std::out_of_range(path_ + ": there is no frame " + std::to_string(index + 1) + " (it declares " +
                                std::to_string(header_.FrameCount) + ")");
}

FrameImage SerCapture::DecodeFrame(std::int64_t index, const FrameDecodeOptions& options) const {
    CheckIndex(index);
    FrameImage image;
    DecodeSerFrame(file_, header_, index, options, image);
    return image;
}

void SerCapture::DecodeFrame(std::int64_t index, const FrameDecodeOptions& options, TBitmap32& bitmap) const {
    CheckIndex(index);
    DecodeSerFrame(file_, header_, index, options, bitmap);
}

}  // namespace quorvale
