#include "platform/JpegEncoder.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
// libjpeg-turbo installs its module interfaces too; the forward DCT's is
// the one used below, and has this form in every 6b-compatible release.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && JPEG_LIB_VERSION < 70
#include <jpegint.h>
#define QUORVALE_NEUTRAL_CHROMA_DCT 1
#endif

#include "platform/FileWriter.h"
#include "platform/JpegError.h"

namespace quorvale {
namespace {

constexpr int kQuality = 80;

// An in-memory destination whose buffer we own (malloc'ed, grown by doubling)
// so that it can be freed on the error path too; jpeg_mem_dest keeps its
// latest buffer out of reach until the stream is finished.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    JOCTET* data;
    std::size_t capacity;
    std::size_t size;
};

extern "C" void InitMemoryDestination(j_compress_ptr) {}

extern "C" boolean GrowMemoryDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const std::size_t used = dest->capacity;  // libjpeg asks only when the buffer is full
    const std::size_t grown = used * 2;
    auto* bigger = static_cast<JOCTET*>(grown > used ? std::realloc(dest->data, grown) : nullptr);
    if (bigger == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest->data = bigger;
    dest->capacity = grown;
    dest->pub.next_output_byte = bigger + used;
    dest->pub.free_in_buffer = grown - used;
    return TRUE;
}

extern "C" void TermMemoryDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

// Everything libjpeg touches lives here, outside the frame of the setjmp
// below, so nothing is left indeterminate after a longjmp and no destructor is
// skipped.
struct CompressJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    MemoryDestination dest;
    int width;
    int height;
    // A bitmap's pixels, or else the rows of a gray picture.
    const TBitmap32* bitmap;
    JSAMPROW* rows;   // one pointer per bitmap row
    JSAMPLE* rgbRow;  // conversion row when the library lacks extended input formats
    GrayRows* gray;
    JSAMPROW lumaRows[2 * DCTSIZE];  // one group of gray rows
    JSAMPROW chromaRows[DCTSIZE];
#ifdef QUORVALE_NEUTRAL_CHROMA_DCT
    decltype(jpeg_forward_dct::forward_DCT) lumaDct;  // the library's own
#endif
};

// The bitmap's pixels as they lie in memory (0xAARRGGBB words), so that rows
// go to the encoder without any conversion of ours.
#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kPixelLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
#endif

void WriteBitmapRows(CompressJob* job) {
    jpeg_compress_struct* cinfo = &job->cinfo;
    while (cinfo->next_scanline < cinfo->image_height) {
#ifdef JCS_EXTENSIONS
        jpeg_write_scanlines(cinfo, job->rows + cinfo->next_scanline, cinfo->image_height - cinfo->next_scanline);
#else
        const TColor32* src = job->bitmap->ScanLine(int(cinfo->next_scanline));
        for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
            job->rgbRow[3 * x] = JSAMPLE(RedComponent(src[x]));
            job->rgbRow[3 * x + 1] = JSAMPLE(GreenComponent(src[x]));
            job->rgbRow[3 * x + 2] = JSAMPLE(BlueComponent(src[x]));
        }
        jpeg_write_scanlines(cinfo, &job->rgbRow, 1);
#endif
    }
}

#ifdef QUORVALE_NEUTRAL_CHROMA_DCT
static_assert(std::is_standard_layout_v<CompressJob> && offsetof(CompressJob, cinfo) == 0);

// The chroma planes of a gray picture are 128 everywhere, 0 after the level
// shift, and the transform of a block of zeros is zeros in any DCT the
// library has; so their blocks get their zero coefficients without it, which
// spares a third of the transforms. Luminance goes through the library's.
extern "C" void NeutralChromaDct(j_compress_ptr cinfo, jpeg_component_info* component, JSAMPARRAY samples,
                                 JBLOCKROW blocks, JDIMENSION startRow, JDIMENSION startColumn, JDIMENSION count) {
    if (component->component_index == 0) {
        // cinfo is the first member of its job.
        reinterpret_cast<CompressJob*>(cinfo)->lumaDct(cinfo, component, samples, blocks, startRow, startColumn, count);
        return;
    }
    std::memset(blocks, 0, std::size_t(count) * sizeof(JBLOCK));
}
#endif

// Gray rows go in as the library's own downsampled planes (raw data), padded
// the way its preprocessing pads: the last column repeated to whole blocks
// and the last row repeated to the bottom of the last group. The standard
// conversion makes red = green = blue = v into Y = v and Cb = Cr = 128
// exactly, and 4:2:0 averaging of a constant plane keeps it, so the planes
// are the ones the library would have made from the bitmap.
void WriteGrayRows(CompressJob* job) {
    jpeg_compress_struct* cinfo = &job->cinfo;
    constexpr int kGroup = 2 * DCTSIZE;  // rows per call: the 2 x 2 sampled luminance of one MCU row
    const int width = job->width;
    const int padded = GrayJpegRowBytes(width);
    const JDIMENSION chromaBytes = cinfo->comp_info[1].width_in_blocks * DCTSIZE;
    JSAMPARRAY neutral =
        (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, chromaBytes, 1);
    std::memset(neutral[0], CENTERJSAMPLE, chromaBytes);
    for (JSAMPROW& row : job->chromaRows) row = neutral[0];
#ifdef QUORVALE_NEUTRAL_CHROMA_DCT
    job->lumaDct = cinfo->fdct->forward_DCT;
    cinfo->fdct->forward_DCT = NeutralChromaDct;
#endif
    JSAMPARRAY planes[3] = {job->lumaRows, job->chromaRows, job->chromaRows};
    for (int y = 0; y < job->height;) {
        const int count = std::min(kGroup, job->height - y);
        job->gray->Next(job->lumaRows, count);
        for (int i = 0; i < count; ++i) {
            JSAMPROW row = job->lumaRows[i];
            std::memset(row + width, row[width - 1], std::size_t(padded - width));
        }
        for (int i = count; i < kGroup; ++i) job->lumaRows[i] = job->lumaRows[count - 1];
        jpeg_write_raw_data(cinfo, planes, kGroup);
        y += count;
    }
}

// Returns false when libjpeg reported an error; job->errors.message says which.
// What the gray rows throw passes through.
bool Compress(CompressJob* job) {
    jpeg_compress_struct* cinfo = &job->cinfo;
    if (setjmp(job->errors.jump)) return false;
    jpeg_create_compress(cinfo);
    cinfo->dest = &job->dest.pub;
    cinfo->image_width = JDIMENSION(job->width);
    cinfo->image_height = JDIMENSION(job->height);
    if (job->gray != nullptr) {
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_YCbCr;
    } else {
#ifdef JCS_EXTENSIONS
        cinfo->input_components = 4;
        cinfo->in_color_space = kPixelLayout;
#else
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
#endif
    }
    jpeg_set_defaults(cinfo);  // YCbCr, 2x2 / 1x1 / 1x1, standard Huffman tables
    jpeg_set_quality(cinfo, kQuality, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->optimize_coding = FALSE;
    cinfo->restart_interval = 0;
    cinfo->restart_in_rows = 0;
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;
    cinfo->raw_data_in = job->gray != nullptr;

    jpeg_start_compress(cinfo, TRUE);
    if (job->gray != nullptr)
        WriteGrayRows(job);
    else
        WriteBitmapRows(job);
    jpeg_finish_compress(cinfo);
    return true;
}

struct FreeDeleter {
    void operator()(JOCTET* p) const { std::free(p); }
};

struct EncodedJpeg {
    std::unique_ptr<JOCTET, FreeDeleter> data;
    std::size_t size = 0;
};

// Owns the job: the codec object is destroyed and the output freed however
// the encoding ends, an exception from the gray rows included.
struct JobOwner {
    std::unique_ptr<CompressJob> job = std::make_unique<CompressJob>();
    JobOwner() { std::memset(job.get(), 0, sizeof(CompressJob)); }
    ~JobOwner() {
        jpeg_destroy_compress(&job->cinfo);
        std::free(job->dest.data);
    }
    JobOwner(const JobOwner&) = delete;
    JobOwner& operator=(const JobOwner&) = delete;
};

EncodedJpeg Encode(JobOwner& owner, std::size_t pixels) {
    CompressJob* job = owner.job.get();
    // A gray preview at quality 80 takes about a bit per pixel; start a little
    // above that so the buffer seldom grows.
    const std::size_t initial = pixels / 4 + 16384;
    job->dest.data = static_cast<JOCTET*>(std::malloc(initial));
    if (job->dest.data == nullptr) throw std::bad_alloc();
    job->dest.capacity = initial;
    job->dest.pub.next_output_byte = job->dest.data;
    job->dest.pub.free_in_buffer = initial;
    job->dest.pub.init_destination = InitMemoryDestination;
    job->dest.pub.empty_output_buffer = GrowMemoryDestination;
    job->dest.pub.term_destination = TermMemoryDestination;
    job->cinfo.err = InitJpegErrorManager(job->errors);

    if (!Compress(job)) {
        jpeg_destroy_compress(&job->cinfo);  // before anything else runs; the owner's second call does nothing
        throw std::runtime_error(job->errors.message);
    }
    EncodedJpeg out;
    out.data.reset(std::exchange(job->dest.data, nullptr));
    out.size = job->dest.size;
    return out;
}

EncodedJpeg Encode(const TBitmap32& bitmap) {
    std::vector<JSAMPROW> rows(std::size_t(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y)
        rows[std::size_t(y)] = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(bitmap.ScanLine(y)));
    std::vector<JSAMPLE> rgbRow;
#ifndef JCS_EXTENSIONS
    rgbRow.resize(std::size_t(bitmap.Width()) * 3);
#endif
    JobOwner owner;
    owner.job->width = bitmap.Width();
    owner.job->height = bitmap.Height();
    owner.job->bitmap = &bitmap;
    owner.job->rows = rows.data();
    owner.job->rgbRow = rgbRow.data();
    return Encode(owner, bitmap.PixelCount());
}

}  // namespace

std::string EncodeJpeg(const TBitmap32& bitmap) {
    const EncodedJpeg jpeg = Encode(bitmap);
    return std::string(reinterpret_cast<const char*>(jpeg.data.get()), jpeg.size);
}

std::string EncodeGrayJpeg(int width, int height, GrayRows& rows) {
    JobOwner owner;
    owner.job->width = width;
    owner.job->height = height;
    owner.job->gray = &rows;
    const EncodedJpeg jpeg = Encode(owner, std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)));
    return std::string(reinterpret_cast<const char*>(jpeg.data.get()), jpeg.size);
}

void WriteJpegFile(const TBitmap32& bitmap, const std::string& path, FileOps& ops) {
    const EncodedJpeg jpeg = Encode(bitmap);
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(jpeg.data.get()), jpeg.size), ops);
}

}  // namespace quorvale
