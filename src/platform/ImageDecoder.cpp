#include "platform/ImageDecoder.h"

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

FilePtr OpenForReading(const std::string& path) {
    const int fd = OpenRegularFileForReading(path);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("Cannot open file \"" + path + "\". " + SystemErrorText(error));
    }
    return FilePtr(file);
}

void CheckImageSize(std::uint64_t width, std::uint64_t height) {
    // Both factors come from 32-bit header fields, so the product fits 64 bits.
    if (width == 0 || height == 0 || width * height > kMaxImagePixels)
        throw std::runtime_error("Image too large: " + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels");
}

void PrepareTarget(TBitmap32& target, int width, int height, const std::string& path) {
    if (target.Width() == width && target.Height() == height) return;
    try {
        target.SetSize(width, height);
    } catch (const std::exception&) {
        throw std::runtime_error("Not enough memory to decode \"" + path + "\" (" + std::to_string(width) + "x" +
                                 std::to_string(height) + ")");
    }
}

}  // namespace decoder_detail

namespace {

enum class Format { Jpeg, Png, Unknown };

Format SniffFormat(std::FILE* file) {
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Format::Jpeg;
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
    if (format == Format::Unknown) ThrowUnknownExtension(path);
    const decoder_detail::FilePtr file = decoder_detail::OpenForReading(path);
    TBitmap32 bitmap;
    if (format == Format::Jpeg)
        decoder_detail::DecodeJpeg(file.get(), path, bitmap);
    else
        decoder_detail::DecodePng(file.get(), path, bitmap);
    return bitmap;
}

ImageSize ReadImageSizeByExtension(const std::string& path) {
    const Format format = FormatOfExtension(path);
    if (format == Format::Unknown) ThrowUnknownExtension(path);
    const decoder_detail::FilePtr file = decoder_detail::OpenForReading(path);
    return format == Format::Jpeg ? decoder_detail::ReadJpegSizeChecked(file.get(), path)
                                  : decoder_detail::ReadPngSizeChecked(file.get(), path);
}

}  // namespace quorvale
