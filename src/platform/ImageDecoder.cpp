/*
 * Opens picture files, chooses the JPEG or PNG decoder for them, and holds the checks and error
 * texts that decoders share. The choice rests either on the first bytes or on the extension, and
 * the open stream then goes to the decoder together with the path, which is needed for messages.
 * The JPEG decoder calls back in a fixed order: CheckImageSize once the header is read,
 * PrepareTarget once the output size is known, and only then does it write rows. The memory
 * estimate follows the same opening and sniffing but stops at the header.
 */
#include "platform/ImageDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DecoderFile.h"
#include "platform/FileSystem.h"
#include "platform/JpegDecoder.h"
#include "platform/PngDecoder.h"

namespace quorvale {
namespace decoder_detail {

// On success the stream owns the descriptor, and closing the stream closes both.
FilePtr OpenForReading(const std::string& path) {
    const int fd = OpenRegularFileForReading(path);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(path + ": cannot open: " + SystemErrorText(error));
    }
    return FilePtr(file);
}

// Asks the open descriptor, not the path, so the answer belongs to the very file being decoded and
// the read position stays put. A failed fstat gives 0, as an empty file does, and CheckImageSize
// then refuses any image.
std::uint64_t FileSizeOf(std::FILE* file) {
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
}

namespace {

const char* Words(DecodeProblem problem) {
    switch (problem) {
        case DecodeProblem::Empty:
            return "the file is empty";
        case DecodeProblem::CutShort:
            return "the file is cut short";
        case DecodeProblem::NotJpeg:
            return "the file is not a JPEG image";
        case DecodeProblem::NotPng:
            return "the file is not a PNG image";
        case DecodeProblem::Damaged:
            // Leaves the switch for the last return, which also serves a value outside the
            // enumerators.
            break;
        case DecodeProblem::TooLarge:
            return "the image is too large";
        case DecodeProblem::TooSmallForImage:
            return "the file is too small for the image it declares";
        case DecodeProblem::Unsupported:
            return "the image uses a feature that is not supported";
        case DecodeProblem::ReadFailed:
            return "the file cannot be read";
    }
    return "the image data is damaged";
}

std::string SizeText(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels";
}

}  // namespace

// Puts path, problem and detail together, as in "a.jpg: the image data is damaged (0x10 pixels)";
// an empty detail drops the brackets.
void ThrowDecodeError(const std::string& path, DecodeProblem problem, const std::string& detail) {
    std::string message = path + ": " + Words(problem);
    if (!detail.empty()) message += " (" + detail + ")";
    throw std::runtime_error(message);
}

void CheckImageSize(std::uint64_t width, std::uint64_t height, std::uint64_t fileSize, const std::string& path) {
    // Both factors come from 32-bit header fields, so the product fits 64 bits.
    const std::uint64_t pixels = width * height;
    // Zero is refused first, so past the next check neither side can exceed 2^28 and the decoders'
    // casts to int fit.
    if (pixels == 0) ThrowDecodeError(path, DecodeProblem::Damaged, SizeText(width, height));
    // The limit itself is allowed: 16384x16384 is exactly 2^28 pixels and passes, one more column
    // fails.
    if (pixels > kMaxImagePixels)
        ThrowDecodeError(path, DecodeProblem::TooLarge,
                         SizeText(width, height) + ", more than " + std::to_string(kMaxImagePixels));
    // Rounds up to the fewest bytes the file must have: 4000x3000 is 12,000,000 pixels, which
    // needs 5860 bytes. Dividing the pixels avoids multiplying the file size, which could
    // overflow.
    if ((pixels + kMaxPixelsPerFileByte - 1) / kMaxPixelsPerFileByte > fileSize)
        ThrowDecodeError(path, DecodeProblem::TooSmallForImage,
                         SizeText(width, height) + " in " + std::to_string(fileSize) + " bytes");
}

}  // namespace decoder_detail

// Up to 1 MiB of file the floor of 256 MiB holds, 2 MiB allows 512 MiB, and from 4 MiB on the cap
// of 1 GiB applies.
std::uint64_t JpegWorkingMemoryAllowed(std::uint64_t fileSize) {
    // A file size is far below 2^56, so the product fits.
    return std::min(kMaxJpegWorkingMemory, std::max(kJpegWorkingMemoryFloor, fileSize * kJpegWorkingMemoryPerFileByte));
}

// Files up to 512 KiB get the floor of 2^25 block decodes and 1 MiB gets 2^26; unlike the memory
// allowance there is no cap. The JPEG decoder multiplies the result by 16 to count in sixteenths.
std::uint64_t JpegDecodeBudget(std::uint64_t fileSize) {
    return std::max(kJpegDecodeBudgetFloor, fileSize * kJpegDecodesPerFileByte);
}

namespace decoder_detail {

void PrepareTarget(TBitmap32& target, int width, int height, const std::string& path) {
    // The old pixels stay in place here, so the decoder has to write every row.
    if (target.Width() == width && target.Height() == height) return;
    try {
        // An allocation failure arrives as std::bad_alloc, which isn't a runtime_error; it is
        // turned into one so that callers meet a single kind of failure.
        target.SetSize(width, height);
    } catch (const std::exception&) {
        ThrowDecodeError(path, DecodeProblem::TooLarge,
                         SizeText(std::uint64_t(width), std::uint64_t(height)) + ", more than the memory available");
    }
}

}  // namespace decoder_detail

namespace {

enum class Format { Jpeg, Png, Unknown };

Format SniffFormat(std::FILE* file) {
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    // The decoders and the estimate read from the first byte again; rewind also clears the
    // end-of-file mark that a file under 8 bytes leaves.
    std::rewind(file);
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // libjpeg wants just its start marker; it skips stray bytes before the
    // next marker, so a third byte other than 0xFF still decodes.
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8) return Format::Jpeg;
    // A shorter read can't be a PNG, and an empty file matches neither test and ends as Unknown.
    if (got == 8 && std::memcmp(head, kPng, 8) == 0) return Format::Png;
    return Format::Unknown;
}

Format FormatOfExtension(const std::string& path) {
    if (HasExtensionIgnoringCase(path, "jpg") || HasExtensionIgnoringCase(path, "jpeg")) return Format::Jpeg;
    if (HasExtensionIgnoringCase(path, "png")) return Format::Png;
    return Format::Unknown;
}

[[noreturn]] void ThrowUnknownExtension(const std::string& path) {
    std::string ext = ExtractFileExt(path);
    // The extension of the file name only, not of a dotted folder before it.
    if (ext.find('/') != std::string::npos) ext.clear();
    // The message supplies its own dot, so ".tif" is reported as "(.tif)" and a name without an
    // extension as "(.)".
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    throw std::runtime_error("Unknown picture file extension (." + ext + ")");
}

}  // namespace

TBitmap32 LoadImageFromFile(const std::string& path) {
    TBitmap32 bitmap;
    LoadImageFromFile(path, bitmap);
    return bitmap;
}

void LoadImageFromFile(const std::string& path, TBitmap32& bitmap) {
    const decoder_detail::FilePtr file = decoder_detail::OpenForReading(path);
    switch (SniffFormat(file.get())) {
        case Format::Jpeg:
            return decoder_detail::DecodeJpeg(file.get(), path, bitmap);
        case Format::Png:
            return decoder_detail::DecodePng(file.get(), path, bitmap);
        case Format::Unknown:
            break;
    }
    throw std::runtime_error("Unknown image format");
}

TBitmap32 LoadImageByExtension(const std::string& path) {
    const Format format = FormatOfExtension(path);
    // Judged before opening, so a missing file with an unknown extension is reported for its
    // extension.
    if (format == Format::Unknown) ThrowUnknownExtension(path);
    const decoder_detail::FilePtr file = decoder_detail::OpenForReading(path);
    TBitmap32 bitmap;
    // The contents aren't sniffed here; a mismatch is left for the chosen decoder to refuse.
    if (format == Format::Jpeg)
        decoder_detail::DecodeJpeg(file.get(), path, bitmap);
    else
        decoder_detail::DecodePng(file.get(), path, bitmap);
    return bitmap;
}

// Never throws for a file that can't be opened or is refused: both figures are then 0.
DecodeMemory EstimateDecodeMemory(const std::string& path) {
    try {
        const decoder_detail::FilePtr file = decoder_detail::OpenForReading(path);
        switch (SniffFormat(file.get())) {
            case Format::Jpeg:
                return decoder_detail::JpegDecodeMemory(file.get(), path);
            case Format::Png: {
                // The size stands at a fixed place: signature, the header
                // chunk's length and type, then width and height (big-endian).
                unsigned char head[24] = {};
                // SniffFormat has rewound the file, so these 24 bytes start at the signature, with
                // the chunk type at 12, the width at 16 and the height at 20.
                if (std::fread(head, 1, sizeof head, file.get()) != sizeof head ||
                    std::memcmp(head + 12, "IHDR", 4) != 0)
                    return {};
                const auto bigEndian = [](const unsigned char* p) {
                    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would
                    // overflow an int. The bytes 00 00 0F A0 give 4000.
                    return std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 8 | p[3];
                };
                const std::uint64_t pixels = bigEndian(head + 16) * bigEndian(head + 20);
                if (pixels == 0 || pixels > kMaxImagePixels) return {};
                // A 4000x3000 image counts 48,000,000 bytes at four bytes a pixel.
                return {pixels * sizeof(TColor32), 0};
            }
            case Format::Unknown:
                break;
        }
    } catch (const std::runtime_error&) {
        // Cannot be opened: the decode fails at once too.
    }
    return {};
}

// Chooses by extension exactly as LoadImageByExtension does, so a misnamed file is refused by
// both.
ImageSize ReadImageSizeByExtension(const std::string& path) {
    const Format format = FormatOfExtension(path);
    if (format == Format::Unknown) ThrowUnknownExtension(path);
    const decoder_detail::FilePtr file = decoder_detail::OpenForReading(path);
    return format == Format::Jpeg ? decoder_detail::ReadJpegSizeChecked(file.get(), path)
                                  : decoder_detail::ReadPngSizeChecked(file.get(), path);
}

}  // namespace quorvale
