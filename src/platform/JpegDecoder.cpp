#include "platform/JpegDecoder.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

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

// Every scan passes over the blocks of its components once more, so a file
// of many scans that say next to nothing costs time out of all proportion to
// its size. libjpeg calls this before each step of input, so it sees each
// scan's header before any of its data; past the scan limit or the budget
// it ends the decode like an error.
struct WorkLimit {
    jpeg_progress_mgr pub;
    std::uint64_t fileSize = 0;
    std::uint64_t budget = kJpegDecodeBudgetFloor * 16;  // in sixteenths of a block decode
    std::uint64_t spent = 0;
    int scan = 0;  // the last scan counted
    enum class Stop { No, Scans, Work } stopped = Stop::No;
};

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

// The scan whose header was read last, in sixteenths of a block decode
// (see JpegDecodeBudget). An interleaved scan goes over whole MCUs.
std::uint64_t ScanCost(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* c = cinfo.cur_comp_info[i];
        if (!c) continue;
        blocks += cinfo.comps_in_scan == 1 ? std::uint64_t(c->width_in_blocks) * c->height_in_blocks
                                           : RoundUp(c->width_in_blocks, std::uint64_t(c->h_samp_factor)) *
                                                 RoundUp(c->height_in_blocks, std::uint64_t(c->v_samp_factor));
    }
    const bool refinement = cinfo.progressive_mode && cinfo.Ah != 0 && cinfo.Ss > 0;
    return blocks * (16 + (refinement ? std::uint64_t(std::max(cinfo.Se - cinfo.Ss + 1, 0)) : 0));
}

extern "C" void StopPastTheLimits(j_common_ptr common) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* limit = reinterpret_cast<WorkLimit*>(cinfo->progress);
    if (cinfo->input_scan_number == limit->scan) return;
    limit->scan = cinfo->input_scan_number;
    if (limit->scan > kMaxJpegScans) {
        limit->stopped = WorkLimit::Stop::Scans;
    } else {
        limit->spent += ScanCost(*cinfo);
        if (limit->spent > limit->budget) limit->stopped = WorkLimit::Stop::Work;
    }
    if (limit->stopped != WorkLimit::Stop::No) std::longjmp(reinterpret_cast<JpegErrorManager*>(common->err)->jump, 1);
}

// The decompressor and its error manager. The destructor releases libjpeg's
// memory on every path; jpeg_destroy_decompress is a no-op on a zeroed object,
// so it is safe even when creation itself failed.
struct JpegDecodeState {
    JpegErrorManager error;
    jpeg_decompress_struct cinfo;
    WorkLimit work;

    JpegDecodeState() {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = InitJpegErrorManager(error);
        error.pub.emit_message = FailOnDataLoss;
        work.pub = {};
        work.pub.progress_monitor = StopPastTheLimits;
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
    // The coefficient check below refuses first; this only backs it up
    // should libjpeg ever need more than it counts.
    state.cinfo.mem->max_memory_to_use = long(kMaxJpegWorkingMemory + (std::uint64_t(64) << 20));
    state.cinfo.progress = &state.work.pub;
    jpeg_stdio_src(&state.cinfo, file);
    jpeg_read_header(&state.cinfo, TRUE);
    return true;
}

bool IsCmyk(const jpeg_decompress_struct& cinfo) {
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// 32-bit pixels straight from libjpeg-turbo; CMYK files come out as CMYK and
// are converted here (libjpeg has no CMYK to RGB conversion).
J_COLOR_SPACE OutputColorSpace(const jpeg_decompress_struct& cinfo) {
    return IsCmyk(cinfo) ? JCS_CMYK : kBitmapColorSpace;
}

// A progressive or multi-scan file is held whole as coefficients, one
// 128-byte block per 8 x 8 samples of each component, before any row comes
// out. Counted from the header, the same for the full decode and the size
// read, so both refuse exactly the same files.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return 0;
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        blocks += RoundUp(c.width_in_blocks, std::uint64_t(c.h_samp_factor)) *
                  RoundUp(c.height_in_blocks, std::uint64_t(c.v_samp_factor));
    }
    return blocks * sizeof(JBLOCK);
}

// The checks every decode makes between the header and the first
// allocation; they also set the budget of the scans to come.
void CheckLimits(JpegDecodeState& state, std::FILE* file, const std::string& path) {
    const jpeg_decompress_struct& cinfo = state.cinfo;
    const std::uint64_t fileSize = FileSizeOf(file);
    CheckImageSize(cinfo.image_width, cinfo.image_height, fileSize, path);
    const std::uint64_t needed = CoefficientBytes(cinfo), allowed = JpegWorkingMemoryAllowed(fileSize);
    if (needed > allowed)
        ThrowDecodeError(path, DecodeProblem::TooLarge,
                         "decoding it needs " + std::to_string(needed >> 20) + " MB, more than " +
                             std::to_string(allowed >> 20) + " MB" +
                             (allowed < kMaxJpegWorkingMemory ? " for a file of " + std::to_string(fileSize) + " bytes"
                                                              : std::string()));
    state.work.fileSize = fileSize;
    state.work.budget = JpegDecodeBudget(fileSize) * 16;
}

bool GuardedStartFull(JpegDecodeState& state) {
    if (setjmp(state.error.jump)) return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    cinfo.out_color_space = OutputColorSpace(cinfo);
    jpeg_start_decompress(&cinfo);
    return true;
}

// Size read: 1/8 scale, so every compressed byte is still entropy-decoded
// and checked but each 8x8 block costs one DC value instead of an inverse
// DCT. It asks for the full decode's colour space, so every component is set
// up, upsampled and converted as there and what the full decode cannot do
// fails here too (gray output would set up the luma alone and let, say,
// chroma sampling libjpeg cannot upsample pass).
bool GuardedStartScaled(JpegDecodeState& state) {
    if (setjmp(state.error.jump)) return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    cinfo.out_color_space = OutputColorSpace(cinfo);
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

DecodeProblem ProblemOf(int code) {
    switch (code) {
        case JERR_INPUT_EMPTY:
            return DecodeProblem::Empty;
        case JWRN_JPEG_EOF:
        case JERR_INPUT_EOF:
            return DecodeProblem::CutShort;
        case JERR_NO_SOI:
            return DecodeProblem::NotJpeg;
        case JERR_NO_BACKING_STORE:
        case JERR_OUT_OF_MEMORY:
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            return DecodeProblem::TooLarge;
        case JERR_ARITH_NOTIMPL:
        case JERR_BAD_PRECISION:
        case JERR_CCIR601_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_EMPTY_IMAGE:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_SOF_UNSUPPORTED:
            return DecodeProblem::Unsupported;
        case JERR_FILE_READ:
            return DecodeProblem::ReadFailed;
        default:
            return DecodeProblem::Damaged;
    }
}

[[noreturn]] void ThrowJpegError(const JpegDecodeState& state, const std::string& path) {
    if (state.work.stopped == WorkLimit::Stop::Scans)
        ThrowDecodeError(path, DecodeProblem::Unsupported, "more than " + std::to_string(kMaxJpegScans) + " scans");
    if (state.work.stopped == WorkLimit::Stop::Work)
        ThrowDecodeError(path, DecodeProblem::TooLarge,
                         "its scans need more than " + std::to_string(state.work.budget / 16) +
                             " block decodes, the most a file of " + std::to_string(state.work.fileSize) +
                             " bytes may ask for");
    const int code = state.error.pub.msg_code;
    // Running out of the memory limit is reported as a missing temporary
    // file, which would mean nothing to the user.
    if (code == JERR_NO_BACKING_STORE)
        ThrowDecodeError(path, DecodeProblem::TooLarge,
                         "decoding it needs more than " + std::to_string(kMaxJpegWorkingMemory >> 20) + " MB");
    ThrowDecodeError(path, ProblemOf(code), state.error.message[0] ? state.error.message : "JPEG decoding failed");
}

}  // namespace

void DecodeJpeg(std::FILE* file, const std::string& path, TBitmap32& target) {
    JpegDecodeState state;
    if (!GuardedReadHeader(state, file)) ThrowJpegError(state, path);
    CheckLimits(state, file, path);
    if (!GuardedStartFull(state)) ThrowJpegError(state, path);
    PrepareTarget(target, int(state.cinfo.output_width), int(state.cinfo.output_height), path);
    if (!GuardedReadRowsInto(state, target)) ThrowJpegError(state, path);
}

ImageSize ReadJpegSizeChecked(std::FILE* file, const std::string& path) {
    JpegDecodeState state;
    if (!GuardedReadHeader(state, file)) ThrowJpegError(state, path);
    CheckLimits(state, file, path);
    const ImageSize size{int(state.cinfo.image_width), int(state.cinfo.image_height)};
    if (!GuardedStartScaled(state)) ThrowJpegError(state, path);
    if (!GuardedReadRowsAndDiscard(state)) ThrowJpegError(state, path);
    return size;
}

DecodeMemory JpegDecodeMemory(std::FILE* file, const std::string& path) {
    JpegDecodeState state;
    if (!GuardedReadHeader(state, file)) return {};
    try {
        CheckLimits(state, file, path);
    } catch (const std::runtime_error&) {
        return {};
    }
    const std::uint64_t pixels = std::uint64_t(state.cinfo.image_width) * state.cinfo.image_height;
    return {pixels * sizeof(TColor32), CoefficientBytes(state.cinfo)};
}

}  // namespace quorvale::decoder_detail
