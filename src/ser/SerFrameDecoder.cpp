/*
 * Turns one frame of a capture into 8-bit gray or colour rows and hands them to a bitmap, an image
 * or a row sink. Each DecodeSerFrame checks the pixel cap, wraps its destination in a target and
 * calls Decode, which finds the white level and the sample type; DecodeSamples then picks the
 * mono, RGB or Bayer loop. The loops pull rows from FrameRows, which only moves forward, and for
 * each picture row ask the target for a buffer, fill it and call the matching Done. IsBayer
 * settles both the channel count and the loop, so targets sized by SerPictureChannels get the kind
 * of row they have room for.
 */
#include "ser/SerFrameDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/ImageDecoder.h"
#include "platform/VectorClones.h"
#include "ser/BayerDemosaic.h"
#include "ser/SampleScale.h"
#include "ser/SerSamples.h"

namespace quorvale {
namespace {

// ---- Rows of the frame --------------------------------------------------------

// The frame's rows in order, read in bands of whole rows of about
// kSerBandBytes (one row when a row is larger).
class FrameRows {
public:
    // `rowBytes` and `height` must be at least 1: the first is a divisor, the second the clamp's
    // upper bound. The buffer size rounds up to whole words, so a band of 3 rows of 5 bytes gets 8
    // words for its 15 bytes.
    FrameRows(SerFrameBytes& bytes, std::size_t rowBytes, int height)
        : bytes_(bytes),
          rowBytes_(rowBytes),
          height_(height),
          rowsPerBand_(int(std::clamp<std::size_t>(kSerBandBytes / rowBytes, 1, std::size_t(height)))),
          // Words, so that 16-bit samples can be read in place.
          buffer_(std::make_unique_for_overwrite<std::uint16_t[]>((std::size_t(rowsPerBand_) * rowBytes + 1) / 2)) {}

    // The next row's bytes.
    const void* Next() {
        // A new band is read only when the last one is used up. With 10 rows per band and a height
        // of 25, the reads cover rows 0-9, 10-19 and 20-24. Nothing here stops a call beyond the
        // last row, so callers ask for at most `height` rows.
        if (next_ == bandEnd_) {
            bandStart_ = next_;
            bandEnd_ = std::min(height_, next_ + rowsPerBand_);
            bytes_.Read(reinterpret_cast<unsigned char*>(buffer_.get()), std::uint64_t(next_) * rowBytes_,
                        std::size_t(bandEnd_ - bandStart_) * rowBytes_);
        }
        // The pointer leads into the shared band buffer, which the next band overwrites, so a row
        // must be used before Next() is called again.
        return reinterpret_cast<const unsigned char*>(buffer_.get()) + std::size_t(next_++ - bandStart_) * rowBytes_;
    }

private:
    SerFrameBytes& bytes_;
    std::size_t rowBytes_;
    int height_;
    int rowsPerBand_;
    std::unique_ptr<std::uint16_t[]> buffer_;
    int next_ = 0, bandStart_ = 0, bandEnd_ = 0;
};

// `max` comes in as the brightest value so far and is returned unchanged when nothing exceeds it,
// which lets the caller chain rows.
QUORVALE_VECTOR_CLONES
std::uint32_t MaxOf(const std::uint8_t* p, std::size_t count, std::uint32_t max) {
    for (std::size_t i = 0; i < count; ++i) max = p[i] > max ? p[i] : max;
    return max;
}

QUORVALE_VECTOR_CLONES
std::uint32_t MaxOf(const std::uint16_t* p, std::size_t count, std::uint32_t max) {
    for (std::size_t i = 0; i < count; ++i) max = p[i] > max ? p[i] : max;
    return max;
}

// How one frame lies in the file.
struct Layout {
    int Width = 0;
    int Height = 0;
    int BytesPerSample = 1;
    // Counts samples, not pixels: an RGB row of 100 pixels has 300.
    std::size_t SamplesPerRow = 0;
    std::size_t RowBytes() const { return SamplesPerRow * std::size_t(BytesPerSample); }
    // Row y and every row after it lie past the end of the file, as far as
    // the reads so far have seen: they are black, with nothing to read.
    bool PastEnd(const SerFrameBytes& bytes, int y) const { return std::uint64_t(y) * RowBytes() >= bytes.End(); }
};

// A full pass over the frame with its own FrameRows, so the decoding pass afterwards starts again
// from row 0. It can stop at the first row past the end, since black rows cannot raise the
// maximum.
std::uint32_t BrightestSample(SerFrameBytes& bytes, const Layout& f) {
    FrameRows rows(bytes, f.RowBytes(), f.Height);
    std::uint32_t max = 0;
    for (int y = 0; y < f.Height && !f.PastEnd(bytes, y); ++y) {
        const void* row = rows.Next();
        max = f.BytesPerSample == 1 ? MaxOf(static_cast<const std::uint8_t*>(row), f.SamplesPerRow, max)
                                    : MaxOf(static_cast<const std::uint16_t*>(row), f.SamplesPerRow, max);
    }
    return max;
}

// ---- Where the picture goes -----------------------------------------------------

// Rows are made as gray bytes or as 0x00RRGGBB words, then handed on.
class BitmapTarget {
public:
    BitmapTarget(TBitmap32& bitmap, int width) : bitmap_(bitmap), gray_(std::size_t(width)) {}
    std::uint8_t* GrayRow(int) { return gray_.data(); }
    void GrayDone(int y) {
        TColor32* out = bitmap_.ScanLine(y);
        // The multiplication copies the gray value into the three colour bytes: 0x80 becomes
        // 0x00808080.
        for (std::size_t x = 0; x < gray_.size(); ++x) out[x] = TColor32(gray_[x]) * 0x00010101u;  // alpha 0
    }
    std::uint32_t* ColourRow(int y) { return bitmap_.ScanLine(y); }
    void ColourDone(int) {}

private:
    TBitmap32& bitmap_;
    std::vector<std::uint8_t> gray_;
};

// Gray rows are written straight into the image; colour rows are made as words in `colour_` and
// unpacked to three bytes by ColourDone. The image must already have its size and channel count,
// because the constructor and the row offsets use them.
class ImageTarget {
public:
    explicit ImageTarget(FrameImage& image) : image_(image) {
        if (image.Channels == 3) colour_.resize(std::size_t(image.Width));
    }
    std::uint8_t* GrayRow(int y) { return image_.Samples.data() + std::size_t(y) * std::size_t(image_.Width); }
    void GrayDone(int) {}
    std::uint32_t* ColourRow(int) { return colour_.data(); }
    void ColourDone(int y) {
        std::uint8_t* out = image_.Samples.data() + std::size_t(y) * std::size_t(image_.Width) * 3;
        for (std::size_t x = 0; x < colour_.size(); ++x) {
            const std::uint32_t p = colour_[x];
            // The word 0x00102030 is stored as the bytes 0x10, 0x20, 0x30: red, green, blue.
            out[3 * x] = std::uint8_t(p >> 16);
            out[3 * x + 1] = std::uint8_t(p >> 8);
            out[3 * x + 2] = std::uint8_t(p);
        }
    }

private:
    FrameImage& image_;
    std::vector<std::uint32_t> colour_;
};

class SinkTarget {
public:
    // Only the buffer for the given channel count is sized. The other stays empty, so `channels`
    // must match the kind of rows the decoder will make.
    SinkTarget(FrameRowSink& sink, int width, int channels) : sink_(sink) {
        if (channels == 3)
            colour_.resize(std::size_t(width));
        else
            gray_.resize(std::size_t(width));
    }
    std::uint8_t* GrayRow(int) { return gray_.data(); }
    void GrayDone(int) { sink_.GrayRow(gray_.data()); }
    std::uint32_t* ColourRow(int) { return colour_.data(); }
    void ColourDone(int) { sink_.ColourRow(colour_.data()); }

private:
    FrameRowSink& sink_;
    std::vector<std::uint8_t> gray_;
    std::vector<std::uint32_t> colour_;
};

// ---- Mono and RGB -------------------------------------------------------------

template <typename Target>
void BlackRow(Target& target, int y, int width, bool colour) {
    // Follows the same Row, fill, Done sequence as a decoded row, so a sink still receives every
    // row of the frame.
    if (colour) {
        std::fill_n(target.ColourRow(y), width, 0u);
        target.ColourDone(y);
    } else {
        std::fill_n(target.GrayRow(y), width, std::uint8_t(0));
        target.GrayDone(y);
    }
}

// Each sample is an index into `table`, which has an entry for every value of the sample type, so
// samples above the declared depth stay in bounds too. Skipping rows.Next() for a row past the end
// cannot put later rows out of step, because those lie past the end as well.
template <typename Sample, typename Target>
void DecodeMono(FrameRows& rows, const SerFrameBytes& bytes, const Layout& f, const std::vector<std::uint8_t>& table,
                Target& target) {
    for (int y = 0; y < f.Height; ++y) {
        if (f.PastEnd(bytes, y)) {
            BlackRow(target, y, f.Width, false);
            continue;
        }
        const auto* s = static_cast<const Sample*>(rows.Next());
        std::uint8_t* out = target.GrayRow(y);
        const std::uint8_t* map = table.data();  // not reloaded after each store
        for (std::size_t x = 0; x < f.SamplesPerRow; ++x) out[x] = map[s[x]];
        target.GrayDone(y);
    }
}

template <typename Sample, typename Target>
void DecodeRgb(FrameRows& rows, const SerFrameBytes& bytes, const Layout& f, const std::vector<std::uint8_t>& table,
               bool bgr, Target& target) {
    // Green is the middle sample in both orders, so only red and blue trade places. A BGR pixel
    // whose samples map to 10, 20, 30 becomes 0x001E140A.
    const std::size_t red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    for (int y = 0; y < f.Height; ++y) {
        if (f.PastEnd(bytes, y)) {
            BlackRow(target, y, f.Width, true);
            continue;
        }
        const auto* s = static_cast<const Sample*>(rows.Next());
        std::uint32_t* out = target.ColourRow(y);
        const std::uint8_t* map = table.data();
        for (std::size_t x = 0; x < std::size_t(f.Width); ++x)
            out[x] =
                std::uint32_t(map[s[3 * x + red]]) << 16 | std::uint32_t(map[s[3 * x + 1]]) << 8 | map[s[3 * x + blue]];
        target.ColourDone(y);
    }
}

// ---- Bayer ----------------------------------------------------------------------

template <typename Sample, typename Target>
void DecodeBayer(FrameRows& rows, SerFrameBytes& bytes, const Layout& f, SerColour colour, FineScale fine,
                 Target& target) {
    BayerDemosaic mosaic(f.Width, f.Height, colour);
    // `loaded` counts the rows given to the demosaicer so far; it never goes back, which matches
    // the forward-only FrameRows.
    int loaded = 0;
    for (int y = 0; y < f.Height; ++y) {
        // Row y was read with the rows before it: if it lies past the end of
        // the file, so do the rest, and no more need be read.
        if (y > 0 && f.PastEnd(bytes, y)) {
            BlackRow(target, y, f.Width, true);
            continue;
        }
        // Row y is made once the two rows below it are loaded, where the frame has them: row 0
        // loads rows 0 to 2, and each later row adds one until the last row is in.
        for (; loaded < std::min(f.Height, y + 3); ++loaded)
            mosaic.Load(loaded, static_cast<const Sample*>(rows.Next()), fine);
        std::uint32_t* out = target.ColourRow(y);
        mosaic.MakeRow(y, out);
        // A pixel whose sample the file lacks is black, not made up from
        // its neighbours.
        const std::uint64_t present = bytes.End() / std::uint64_t(f.BytesPerSample);
        // Counted in whole samples from the start of the frame. With 16-bit samples, a width of
        // 100 and data ending at byte 1051, 525 samples are present, so row 5, which starts at
        // sample 500, keeps its first 25 pixels and the other 75 turn black. Row 0 also relies on
        // this when the whole frame is missing, since the check above skips it.
        const std::uint64_t rowStart = std::uint64_t(y) * std::uint64_t(f.Width);
        if (present < rowStart + std::uint64_t(f.Width)) {
            const std::size_t from = present > rowStart ? std::size_t(present - rowStart) : 0;
            std::fill(out + from, out + f.Width, 0u);
        }
        target.ColourDone(y);
    }
}

// ---- The frame ----------------------------------------------------------------------

bool IsBayer(const SerHeader& header) {
    // Both the channel count and the choice of loop ask this, so a Bayer frame one pixel wide or
    // high is gray in both places.
    const SerColour c = header.Colour();
    return (c == SerColour::BayerRggb || c == SerColour::BayerGrbg || c == SerColour::BayerGbrg ||
            c == SerColour::BayerBggr) &&
           header.Width >= 2 && header.Height >= 2;
}

// `Sample` must match f.BytesPerSample, as it sets both how rows are read and the table size: 256
// entries for bytes, 65536 for words. A Bayer frame uses `white` only when stretched; otherwise
// its scale comes from the depth. A Bayer colour that IsBayer turned down ends in the mono branch.
template <typename Sample, typename Target>
void DecodeSamples(SerFrameBytes& bytes, const SerHeader& header, const Layout& f, std::uint32_t white, bool stretched,
                   Target& target) {
    const std::size_t entries = std::size_t(1) << (8 * sizeof(Sample));
    FrameRows rows(bytes, f.RowBytes(), f.Height);
    const SerColour colour = header.Colour();
    if (IsBayer(header))
        DecodeBayer<Sample>(rows, bytes, f, colour, stretched ? FineScaleFor(white) : DepthScale(header.PixelDepth),
                            target);
    else if (colour == SerColour::Rgb || colour == SerColour::Bgr)
        DecodeRgb<Sample>(rows, bytes, f, ByteTable(entries, white), colour == SerColour::Bgr, target);
    else
        DecodeMono<Sample>(rows, bytes, f, ByteTable(entries, white), target);
}

template <typename Target>
void Decode(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
            Target& target) {
    Layout f;
    f.Width = header.Width;
    f.Height = header.Height;
    f.BytesPerSample = header.BytesPerSample();
    f.SamplesPerRow = std::size_t(header.Width) * std::size_t(header.SamplesPerPixel());
    const int depth = header.PixelDepth;
    // Checked before the shift below and before the file is read. The rows are still delivered, in
    // the channel count the target was prepared for.
    if (depth < 1 || depth > 16) {  // no layout to read: black
        for (int y = 0; y < f.Height; ++y) BlackRow(target, y, f.Width, SerPictureChannels(header) == 3);
        return;
    }
    SerFrameBytes bytes(file, header, index);
    // Without stretching this is the largest value of the depth, such as 4095 for 12 bits.
    // Stretching costs a second read of the frame.
    const std::uint32_t white = options.Stretch ? BrightestSample(bytes, f) : (std::uint32_t(1) << depth) - 1;
    if (f.BytesPerSample == 1)
        DecodeSamples<std::uint8_t>(bytes, header, f, white, options.Stretch, target);
    else
        DecodeSamples<std::uint16_t>(bytes, header, f, white, options.Stretch, target);
}

}  // namespace

void CheckSerFramePixels(const std::string& path, std::int32_t width, std::int32_t height) {
    // Negative sizes count as 0, as converting them to unsigned would make them huge. The product
    // of two 31-bit values fits 64 bits, so the comparison cannot be fooled by wrapping. A frame
    // of exactly the cap passes.
    if (std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) > kMaxImagePixels)
        throw std::runtime_error(path + ": the image is too large (" + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels, more than " + std::to_string(kMaxImagePixels) +
                                 ")");
}

void ThrowNoMemoryForFrame(const std::string& path, std::int32_t width, std::int32_t height) {
    throw std::runtime_error(path + ": not enough memory for a frame of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
}

bool SizeSerFrameBitmap(const std::string& path, int width, int height, TBitmap32& bitmap) {
    // A bitmap that is kept still holds its old pixels; the decoder writes over every row.
    if (bitmap.Width() == width && bitmap.Height() == height) return true;
    try {
        bitmap.SetSize(width, height);
    } catch (const std::bad_alloc&) {
        ThrowNoMemoryForFrame(path, width, height);
    }
    return false;
}

int SerPictureChannels(const SerHeader& header) {
    const SerColour c = header.Colour();
    return IsBayer(header) || c == SerColour::Rgb || c == SerColour::Bgr ? 3 : 1;
}

void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    TBitmap32& bitmap) {
    CheckSerFramePixels(file.Path(), header);
    SizeSerFrameBitmap(file.Path(), header.Width, header.Height, bitmap);
    BitmapTarget target(bitmap, header.Width);
    Decode(file, header, index, options, target);
}

void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    FrameImage& image) {
    CheckSerFramePixels(file.Path(), header);
    const int channels = SerPictureChannels(header);
    try {
        // Resized before the other fields are set, so a failed allocation leaves the image as it
        // was.
        image.Samples.resize(std::size_t(header.Width) * std::size_t(header.Height) * std::size_t(channels));
    } catch (const std::bad_alloc&) {
        ThrowNoMemoryForFrame(file.Path(), header.Width, header.Height);
    }
    image.Width = header.Width;
    image.Height = header.Height;
    image.Channels = channels;
    // Made last, because the target reads the image's width and channel count.
    ImageTarget target(image);
    Decode(file, header, index, options, target);
}

void DecodeSerFrame(ReadOnlyFile& file, const SerHeader& header, std::int64_t index, const FrameDecodeOptions& options,
                    FrameRowSink& sink) {
    CheckSerFramePixels(file.Path(), header);
    // No whole picture is allocated here, only the target's single row.
    SinkTarget target(sink, header.Width, SerPictureChannels(header));
    Decode(file, header, index, options, target);
}

}  // namespace quorvale
