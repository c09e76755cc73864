#include "platform/JpegDecoder.h"

#include <bit>
#include <csetjmp>
#include <cstring>
#include <new>
#include <stdexcept>

#include <jpeglib.h>
// After jpeglib.h: which warning codes exist depends on its configuration.
#include <jerror.h>

#include "platform/DecoderFile.h"
#include "platform/JpegError.h"

namespace quorvale::decoder_detail {
namespace {

// libjpeg-turbo only warns about some damage and goes on: it fills what is
// missing with grey (a truncated file) or skips what it cannot read. A frame
// like that is not the image on disk, so these warnings fail the decode like
// errors. Warnings that leave the pixels whole (an unknown JFIF revision,
// stray bytes between markers, an odd progression order) are let through.
bool IsDataLossWarning(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

extern "C" void FailOnDataLoss(j_common_ptr cinfo, int msgLevel) {
    jpeg_error_mgr* err = cinfo->err;
    if (msgLevel >= 0) return;  // trace messages
    ++err->num_warnings;
    if (!IsDataLossWarning(err->msg_code)) return;
    auto* manager = reinterpret_cast<JpegErrorManager*>(err);
    (*err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// 0xAARRGGBB in memory: B, G, R, A on little-endian machines.
constexpr J_COLOR_SPACE kBitmapColorSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// The decompressor and its error manager. The destructor releases libjpeg's
// memory on every path; jpeg_destroy_decompress is a no-op on a zeroed object,
// so it is safe even when creation itself failed.
struct JpegDecodeState {
    JpegErrorManager error;
    jpeg_decompress_struct cinfo;

    JpegDecodeState() {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = InitJpegErrorManager(error);
        error.pub.emit_message = FailOnDataLoss;
    }
    ~JpegDecodeState() { jpeg_destroy_decompress(&cinfo); }
    JpegDecodeState(const JpegDecodeState&) = delete;
    JpegDecodeState& operator=(const JpegDecodeState&) = delete;
};

// Each Guarded* function sets its own jump point and returns false when
// libjpeg reported an error (the text is then in state.error.message). They
// hold no object with a destructor, so the longjmp skips nothing.

bool GuardedReadHeader(JpegDecodeState& state, std::FILE* file) {
    if (setjmp(state.error.jump)) return false;
    jpeg_create_decompress(&state.cinfo);
    jpeg_stdio_src(&state.cinfo, file);
    jpeg_read_header(&state.cinfo, TRUE);
    return true;
}

bool IsCmyk(const jpeg_decompress_struct& cinfo) {
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// Full decode: 32-bit pixels straight from libjpeg-turbo; CMYK files come out
// as CMYK and are converted here (libjpeg has no CMYK to RGB conversion).
bool GuardedStartFull(JpegDecodeState& state) {
    if (setjmp(state.error.jump)) return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    cinfo.out_color_space = IsCmyk(cinfo) ? JCS_CMYK : kBitmapColorSpace;
    jpeg_start_decompress(&cinfo);
    return true;
}

// Size read: 1/8 scale, so every compressed byte is still entropy-decoded
// and checked but each 8x8 block costs one DC value instead of an inverse
// DCT. Gray output skips the colour planes' transform as well. A colour
// space the full decode cannot convert is asked for the same way, so it
// fails here too.
bool GuardedStartScaled(JpegDecodeState& state) {
    if (setjmp(state.error.jump)) return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            cinfo.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            cinfo.out_color_space = kBitmapColorSpace;
            break;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    return true;
}

// Adobe writes CMYK inverted (0 = full ink); others write it plain.
void CmykRowToBitmap(const JSAMPLE* cmyk, TColor32* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = Color32(std::uint8_t((c * k + 127) / 255), std::uint8_t((m * k + 127) / 255),
                         std::uint8_t((y * k + 127) / 255));
    }
}

bool GuardedReadRowsInto(JpegDecodeState& state, TBitmap32& bitmap) {
    if (setjmp(state.error.jump)) return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    if (cinfo.out_color_space == JCS_CMYK) {
        JSAMPARRAY row =
            (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, row, 1);
            CmykRowToBitmap(row[0], bitmap.ScanLine(y), cinfo.output_width, cinfo.saw_Adobe_marker);
        }
    } else {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap.ScanLine(int(cinfo.output_scanline)));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Reads every scaled row into one reused buffer and reads on to the end of
// the image, so damage anywhere in the data is found.
bool GuardedReadRowsAndDiscard(JpegDecodeState& state) {
    if (setjmp(state.error.jump)) return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    return true;
}

[[noreturn]] void ThrowJpegError(const JpegDecodeState& state) {
    throw std::runtime_error(state.error.message[0] ? state.error.message : "JPEG decoding failed");
}

}  // namespace

void DecodeJpeg(std::FILE* file, const std::string& path, TBitmap32& target) {
    JpegDecodeState state;
    if (!GuardedReadHeader(state, file)) ThrowJpegError(state);
    CheckImageSize(state.cinfo.image_width, state.cinfo.image_height);
    if (!GuardedStartFull(state)) ThrowJpegError(state);
    PrepareTarget(target, int(state.cinfo.output_width), int(state.cinfo.output_height), path);
    if (!GuardedReadRowsInto(state, target)) ThrowJpegError(state);
}

ImageSize ReadJpegSizeChecked(std::FILE* file, const std::string&) {
    JpegDecodeState state;
    if (!GuardedReadHeader(state, file)) ThrowJpegError(state);
    CheckImageSize(state.cinfo.image_width, state.cinfo.image_height);
    const ImageSize size{int(state.cinfo.image_width), int(state.cinfo.image_height)};
    if (!GuardedStartScaled(state)) ThrowJpegError(state);
    if (!GuardedReadRowsAndDiscard(state)) ThrowJpegError(state);
    return size;
}

}  // namespace quorvale::decoder_detail
