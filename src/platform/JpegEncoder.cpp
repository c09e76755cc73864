#include "platform/JpegEncoder.h"

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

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
    const TBitmap32* bitmap;
    JSAMPROW* rows;   // one pointer per bitmap row
    JSAMPLE* rgbRow;  // conversion row when the library lacks extended input formats
};

// The bitmap's pixels as they lie in memory (0xAARRGGBB words), so that rows
// go to the encoder without any conversion of ours.
#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kPixelLayout = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
#endif

// Returns false when libjpeg reported an error; job->errors.message says which.
bool Compress(CompressJob* job) {
    jpeg_compress_struct* cinfo = &job->cinfo;
    if (setjmp(job->errors.jump)) return false;
    jpeg_create_compress(cinfo);
    cinfo->dest = &job->dest.pub;
    cinfo->image_width = JDIMENSION(job->bitmap->Width());
    cinfo->image_height = JDIMENSION(job->bitmap->Height());
#ifdef JCS_EXTENSIONS
    cinfo->input_components = 4;
    cinfo->in_color_space = kPixelLayout;
#else
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
#endif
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

    jpeg_start_compress(cinfo, TRUE);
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

EncodedJpeg Encode(const TBitmap32& bitmap) {
    std::vector<JSAMPROW> rows(std::size_t(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y)
        rows[std::size_t(y)] = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(bitmap.ScanLine(y)));
    std::vector<JSAMPLE> rgbRow;
#ifndef JCS_EXTENSIONS
    rgbRow.resize(std::size_t(bitmap.Width()) * 3);
#endif

    // A gray preview at quality 80 takes about a bit per pixel; start a little
    // above that so the buffer seldom grows.
    const std::size_t initial = bitmap.PixelCount() / 4 + 16384;
    auto job = std::make_unique<CompressJob>();
    std::memset(job.get(), 0, sizeof(CompressJob));
    job->dest.data = static_cast<JOCTET*>(std::malloc(initial));
    if (job->dest.data == nullptr) throw std::bad_alloc();
    job->dest.capacity = initial;
    job->dest.pub.next_output_byte = job->dest.data;
    job->dest.pub.free_in_buffer = initial;
    job->dest.pub.init_destination = InitMemoryDestination;
    job->dest.pub.empty_output_buffer = GrowMemoryDestination;
    job->dest.pub.term_destination = TermMemoryDestination;
    job->bitmap = &bitmap;
    job->rows = rows.data();
    job->rgbRow = rgbRow.data();
    job->cinfo.err = InitJpegErrorManager(job->errors);

    const bool ok = Compress(job.get());
    jpeg_destroy_compress(&job->cinfo);
    EncodedJpeg out;
    out.data.reset(job->dest.data);  // freed on every path from here
    if (!ok) throw std::runtime_error(job->errors.message);
    out.size = job->dest.size;
    return out;
}

}  // namespace

std::string EncodeJpeg(const TBitmap32& bitmap) {
    const EncodedJpeg jpeg = Encode(bitmap);
    return std::string(reinterpret_cast<const char*>(jpeg.data.get()), jpeg.size);
}

void WriteJpegFile(const TBitmap32& bitmap, const std::string& path, FileOps& ops) {
    const EncodedJpeg jpeg = Encode(bitmap);
    WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(jpeg.data.get()), jpeg.size), ops);
}

}  // namespace quorvale
