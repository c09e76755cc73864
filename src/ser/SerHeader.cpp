/*
 * Turns the first 178 bytes of a capture into a SerHeader and works out from its fields how
 * samples are read and where frames lie. Parsing accepts any input, even a short or foreign file;
 * SerHeaderProblem is the separate step that judges the result. The size and offset methods build
 * on one another, from FrameBytes to FrameOffset to TrailerOffset, and pass on an empty result
 * instead of a wrapped number.
 */
#include "ser/SerHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvale {
namespace {

constexpr std::size_t kTextSize = 40;

// Goes from the highest byte down, so the result does not depend on the machine's own byte order:
// 01 02 followed by six zeros gives 513. The value is built unsigned and made signed only at the
// end.
std::int64_t Int64LE(const unsigned char* bytes) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | bytes[i];
    return std::int64_t(v);
}

std::string TrimmedText(const unsigned char* bytes) {
    // Cuts from the end only, so spaces and NULs inside the text stay. A field that is all padding
    // gives an empty string.
    std::size_t size = kTextSize;
    while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0')) --size;
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::optional<std::uint64_t> Product(std::uint64_t a, std::uint64_t b) {
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

}  // namespace

SerColour SerHeader::Colour() const {
    switch (ColourId) {
        case 8:
            return SerColour::BayerRggb;
        case 9:
            return SerColour::BayerGrbg;
        case 10:
            return SerColour::BayerGbrg;
        case 11:
            return SerColour::BayerBggr;
        case 100:
            return SerColour::Rgb;
        case 101:
            return SerColour::Bgr;
        default:
            return SerColour::Mono;
    }
}

std::string SerHeader::ColourName() const {
    switch (Colour()) {
        case SerColour::BayerRggb:
            return "bayer-rggb";
        case SerColour::BayerGrbg:
            return "bayer-grbg";
        case SerColour::BayerGbrg:
            return "bayer-gbrg";
        case SerColour::BayerBggr:
            return "bayer-bggr";
        case SerColour::Rgb:
            return "rgb";
        case SerColour::Bgr:
            return "bgr";
        case SerColour::Mono:
            // Mono also stands for ids that are not recognised, so the raw id decides the name: 16
            // gives "unknown-16".
            break;
    }
    return ColourId == 0 ? "mono" : "unknown-" + std::to_string(ColourId);
}

int SerHeader::SamplesPerPixel() const {
    const SerColour colour = Colour();
    return colour == SerColour::Rgb || colour == SerColour::Bgr ? 3 : 1;
}

int SerHeader::BytesPerSample() const {
    return PixelDepth <= 8 ? 1 : 2;
}

std::optional<std::uint64_t> SerHeader::FrameBytes() const {
    if (Width < 1 || Height < 1) return std::nullopt;
    // Width x height < 2^62, but times 6 bytes may not fit.
    const auto pixels = std::uint64_t(Width) * std::uint64_t(Height);
    // A 640 x 480 frame of 12-bit mono takes 307,200 x 2 = 614,400 bytes.
    return Product(pixels, std::uint64_t(SamplesPerPixel() * BytesPerSample()));
}

std::optional<std::uint64_t> SerHeader::FrameOffset(std::int64_t index) const {
    const auto frameBytes = FrameBytes();
    if (!frameBytes || index < 0) return std::nullopt;
    const auto frames = Product(*frameBytes, std::uint64_t(index));
    constexpr auto kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // The header size is taken off the limit, not added to the product, so the test itself cannot
    // overflow. An accepted offset fits a signed 64-bit value. With frames of 614,400 bytes, frame
    // 2 starts at 178 + 1,228,800 = 1,228,978.
    if (!frames || *frames > kLimit - std::uint64_t(kSerHeaderSize)) return std::nullopt;
    return std::uint64_t(kSerHeaderSize) + *frames;
}

std::optional<std::uint64_t> SerHeader::TrailerOffset() const {
    // A negative frame count gives nothing, and a count of 0 puts the trailer right after the
    // header.
    return FrameOffset(FrameCount);
}

SerHeader ParseSerHeader(std::span<const unsigned char> bytes) {
    // The zeroed copy lets every field be read at its fixed offset however short the input is. A
    // field cut in the middle loses its high bytes: with 27 bytes, a width of 640 reads as 128, so
    // check Complete() before relying on the numbers.
    unsigned char h[kSerHeaderSize] = {};
    const std::size_t size = std::min(bytes.size(), std::size_t(kSerHeaderSize));
    std::memcpy(h, bytes.data(), size);

    SerHeader header;
    header.BytesRead = size;
    header.Signature = size >= kSerSignature.size() && std::memcmp(h, kSerSignature.data(), kSerSignature.size()) == 0;
    header.LuId = Int32LE(h + 14);
    header.ColourId = Int32LE(h + 18);
    header.ByteOrder = Int32LE(h + 22);
    header.Width = Int32LE(h + 26);
    header.Height = Int32LE(h + 30);
    header.PixelDepth = Int32LE(h + 34);
    header.FrameCount = Int32LE(h + 38);
    header.Observer = TrimmedText(h + 42);
    header.Instrument = TrimmedText(h + 82);
    header.Telescope = TrimmedText(h + 122);
    header.StartLocal = Int64LE(h + 162);
    header.StartUtc = Int64LE(h + 170);
    return header;
}

SerHeader ReadSerHeader(ReadOnlyFile& file) {
    unsigned char bytes[kSerHeaderSize];
    const std::size_t got = file.ReadAt(bytes, sizeof bytes, 0);
    // Only the bytes actually read are passed on, as the rest of the array is uninitialised.
    return ParseSerHeader(std::span(bytes, got));
}

std::optional<std::string> SerHeaderProblem(const SerHeader& h) {
    // The first problem found is the one reported. Completeness must be tested before the sizes,
    // since a header cut short has zero or partial fields that would be blamed instead.
    if (!h.Signature) return "not a SER file (it does not start with \"" + std::string(kSerSignature) + "\")";
    if (!h.Complete())
        return "not a complete SER file (its header ends after " + std::to_string(h.BytesRead) + " of " +
               std::to_string(kSerHeaderSize) + " bytes)";
    if (h.Width < 1 || h.Height < 1 || h.PixelDepth < 1 || h.PixelDepth > 16)
        return "invalid SER header: width " + std::to_string(h.Width) + ", height " + std::to_string(h.Height) +
               ", pixel depth " + std::to_string(h.PixelDepth) +
               " (width and height must be at least 1, the depth 1 to 16)";
    return std::nullopt;
}

}  // namespace quorvale
