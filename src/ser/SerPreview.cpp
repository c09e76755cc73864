#include "ser/SerPreview.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/JpegEncoder.h"
#include "ser/SerFrameDecoder.h"
#include "ser/SerHeader.h"
#include "ser/SmoothingFilter.h"

namespace quorvale {
namespace {

// The high bytes of `count` little-endian 16-bit samples.
void HighBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#endif
    for (; i < count; ++i) out[i] = in[2 * i + 1];
}

// Frame 1 as gray rows, made as the encoder asks for them. The rows live in
// a ring of a few dozen, each with the margins the smoothing needs (which
// also hold the encoder's padding); row y is in slot y mod the ring's size.
class SerGrayRows final : public GrayRows {
public:
    SerGrayRows(ReadOnlyFile& file, const SerGeometry& geometry, bool denoise)
        : file_(file),
          width_(geometry.Width),
          height_(geometry.Height),
          bytesPerSample_(SerBytesPerSample(geometry)),
          denoise_(denoise && width_ >= 3 && height_ >= 3),
          frameEnd_(kSerHeaderSize + std::int64_t(width_) * height_ * bytesPerSample_),
          slots_(std::min(height_, kRingRows)),
          stride_(std::size_t(kSmoothMarginBefore) + std::size_t(width_) + std::size_t(kSmoothMarginAfter)),
          ring_(std::size_t(slots_) * stride_) {
        if (bytesPerSample_ > 0) raw_.resize(kReadBytes);
    }

    void Next(std::uint8_t** rows, int count) override {
        const int end = delivered_ + count;
        try {
            if (denoise_)
                SmoothTo(end);
            else
                ConvertTo(end);
        } catch (...) {
            readError_ = std::current_exception();
            throw;
        }
        for (int i = 0; i < count; ++i) rows[i] = Row(delivered_ + i);
        delivered_ = end;
    }

    // What reading the frame threw, if it did.
    std::exception_ptr ReadError() const { return readError_; }
    // Reads the samples not read yet, for the errors they may raise.
    void ReadRest() {
        while (bytesPerSample_ > 0 && next_ < frameEnd_) Refill();
    }

private:
    // Rows asked for at once, plus a smoothing piece and the rows on either
    // side of it, never span more than this.
    static constexpr int kRingRows = 64;
    static constexpr int kMaxPiece = 32;
    static_assert(2 * 8 + kMaxPiece + 2 <= kRingRows);
    static_assert(kSmoothMarginAfter >= 7, "the encoder pads rows to whole blocks");
    // Large enough for few system calls, small enough to stay in the cache.
    static constexpr std::size_t kReadBytes = 128 * 1024;

    std::uint8_t* Row(int y) {
        return ring_.data() + std::size_t(y % slots_) * stride_ + std::size_t(kSmoothMarginBefore);
    }

    // The next bytes of the frame into raw_; what the file does not hold is
    // 0, which is black.
    void Refill() {
        const auto want = std::size_t(std::min<std::int64_t>(std::int64_t(raw_.size()), frameEnd_ - next_));
        std::size_t got = 0;
        if (!atEnd_) {
            got = file_.ReadAt(raw_.data(), want, next_);
            atEnd_ = got < want;
        }
        std::memset(raw_.data() + got, 0, want - got);
        next_ += std::int64_t(want);
        rawPos_ = 0;
        rawEnd_ = want;
    }

    // Rows converted_ ... end - 1 from the samples.
    void ConvertTo(int end) {
        for (; converted_ < std::min(end, height_); ++converted_) {
            std::uint8_t* out = Row(converted_);
            if (bytesPerSample_ == 0) {  // other depths stay black
                std::memset(out, 0, std::size_t(width_));
                continue;
            }
            for (std::size_t done = 0; done < std::size_t(width_);) {
                if (rawPos_ == rawEnd_) Refill();
                const std::size_t n =
                    std::min(std::size_t(width_) - done, (rawEnd_ - rawPos_) / std::size_t(bytesPerSample_));
                const std::uint8_t* in = raw_.data() + rawPos_;
                if (bytesPerSample_ == 1)
                    std::memcpy(out + done, in, n);
                else
                    HighBytes(in, out + done, n);
                rawPos_ += n * std::size_t(bytesPerSample_);
                done += n;
            }
        }
    }

    // Rows smoothed_ ... end - 1 made final. Rows 0 and height - 1 are final
    // as read; the rows between are smoothed in pieces from the top, each
    // with the final row above it and the row below as read.
    void SmoothTo(int end) {
        const int piece = std::min(SmoothGrayPiece(), kMaxPiece);
        while (smoothed_ < std::min(end, height_)) {
            if (smoothed_ == 0 || smoothed_ == height_ - 1) {
                ConvertTo(smoothed_ + 1);
                ++smoothed_;
                continue;
            }
            const int count = std::min(piece, height_ - 1 - smoothed_);
            ConvertTo(smoothed_ + count + 1);
            std::uint8_t* rows[kMaxPiece + 2];
            for (int i = 0; i < count + 2; ++i) rows[i] = Row(smoothed_ - 1 + i);
            SmoothGrayRows(rows, count, width_);
            smoothed_ += count;
        }
    }

    ReadOnlyFile& file_;
    const int width_;
    const int height_;
    const int bytesPerSample_;
    const bool denoise_;
    const std::int64_t frameEnd_;
    std::int64_t next_ = kSerHeaderSize;  // the next byte to read
    bool atEnd_ = false;
    std::vector<std::uint8_t> raw_;
    std::size_t rawPos_ = 0;
    std::size_t rawEnd_ = 0;
    const int slots_;
    const std::size_t stride_;
    std::vector<std::uint8_t> ring_;
    int converted_ = 0;  // rows [0, converted_) hold the frame's samples
    int smoothed_ = 0;   // rows [0, smoothed_) are final
    int delivered_ = 0;  // rows handed to the encoder
    std::exception_ptr readError_;
};

// The encoder's error, named after the capture: the preview has no name yet.
std::exception_ptr NamedEncodeError(const std::string& path, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::make_exception_ptr(std::runtime_error(path + ": the preview cannot be made (" + e.what() + ")"));
    } catch (...) {
        return error;
    }
}

// The decoder's rows straight into the encoder. The encoder's errors wait
// until the whole frame has been read, whose own errors come first.
class JpegSink final : public FrameRowSink {
public:
    JpegSink(int width, int height, bool colour) : width_(width), height_(height), colour_(colour) {}

    void GrayRow(const std::uint8_t* samples) override {
        if (Ready()) Guard([&] { encoder_->WriteRow(samples); });
    }
    void ColourRow(const TColor32* pixels) override {
        if (Ready()) Guard([&] { encoder_->WriteRow(pixels); });
    }
    void Finish() {
        if (Ready()) Guard([&] { Jpeg = encoder_->Finish(); });
    }

    std::string Jpeg;
    std::exception_ptr Error;

private:
    // The encoder is made with the first row, so that a picture it refuses
    // is still read.
    bool Ready() {
        if (!encoder_ && !Error)
            Guard([&] {
                encoder_ = std::make_unique<JpegRowEncoder>(
                    width_, height_, colour_ ? JpegRowEncoder::Input::Colour : JpegRowEncoder::Input::Gray);
            });
        return !Error;
    }
    template <typename Step>
    void Guard(Step step) {
        try {
            step();
        } catch (...) {
            Error = std::current_exception();
            encoder_.reset();
        }
    }

    int width_, height_;
    bool colour_;
    std::unique_ptr<JpegRowEncoder> encoder_;
};

}  // namespace

SerPreview MakeGrayPreview(const std::string& path, bool denoise) {
    ReadOnlyFile file(path);
    SerPreview preview;
    preview.Frame = ReadSerFrameHeader(file);
    if (!preview.Frame.Valid) return preview;
    const SerGeometry& geometry = preview.Frame.Geometry;
    try {
        CheckSerFramePixels(path, geometry.Width, geometry.Height);
        std::unique_ptr<SerGrayRows> rows;
        try {
            rows = std::make_unique<SerGrayRows>(file, geometry, denoise);
        } catch (const std::bad_alloc&) {
            ThrowNoMemoryForFrame(path, geometry.Width, geometry.Height);
        }
        try {
            preview.Jpeg = EncodeGrayJpeg(geometry.Width, geometry.Height, *rows);
        } catch (...) {
            // The rows' own errors are the frame's; the encoder's wait until
            // the rest of the frame has been read.
            if (rows->ReadError()) throw;
            rows->ReadRest();
            preview.EncodeError = NamedEncodeError(path, std::current_exception());
        }
    } catch (...) {
        preview.Frame.FrameError = std::current_exception();
    }
    return preview;
}

SerPreview MakeColourPreview(const std::string& path, bool denoise, bool stretch, TBitmap32& bitmap) {
    SerPreview preview;
    if (denoise) {
        // Smoothing takes the whole picture.
        preview.Frame =
            ReadSerFirstFrame(path, bitmap, stretch ? PreviewPixels::ColourStretched : PreviewPixels::Colour);
        if (!preview.Frame.Valid || preview.Frame.FrameError) return preview;
        SmoothBitmap(bitmap);
        try {
            preview.Jpeg = EncodeJpeg(bitmap);
        } catch (...) {
            preview.EncodeError = NamedEncodeError(path, std::current_exception());
        }
        return preview;
    }
    ReadOnlyFile file(path);
    const SerHeader header = ReadSerHeader(file);
    preview.Frame = SerFrameOf(header);
    if (!preview.Frame.Valid) return preview;
    try {
        JpegSink sink(header.Width, header.Height, SerPictureChannels(header) == 3);
        DecodeSerFrame(file, header, 0, {.Stretch = stretch}, sink);
        sink.Finish();
        preview.Jpeg = std::move(sink.Jpeg);
        if (sink.Error) preview.EncodeError = NamedEncodeError(path, sink.Error);
    } catch (...) {
        preview.Frame.FrameError = std::current_exception();
    }
    return preview;
}

}  // namespace quorvale
