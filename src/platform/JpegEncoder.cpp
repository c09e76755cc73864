#include "platform/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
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
#include "platform/VectorClones.h"
#ifdef QUORVALE_AVX2_JPEG_PLANES
#include "platform/JpegPlanesAvx2.h"
#endif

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

// Everything libjpeg touches lives here, outside the frames of the setjmp
// calls below, so nothing is left indeterminate after a longjmp and no
// destructor is skipped.
struct CompressJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    MemoryDestination dest;
#ifdef QUORVALE_NEUTRAL_CHROMA_DCT
    decltype(jpeg_forward_dct::forward_DCT) lumaDct;  // the library's own
#endif
};

// Rows per call of the encoder: the 2 x 2 sampled luminance of one MCU row,
// with 8 rows of each chrominance.
constexpr int kGroup = 2 * DCTSIZE;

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

// The steps of an encoding, each returning false when libjpeg reported an
// error (job->errors.message says which).
bool StartCompress(CompressJob* job, int width, int height, bool neutralChroma) {
    jpeg_compress_struct* cinfo = &job->cinfo;
    if (setjmp(job->errors.jump)) return false;
    jpeg_create_compress(cinfo);
    cinfo->dest = &job->dest.pub;
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_YCbCr;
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
    // The planes go in converted and sampled by us (below), as the library
    // would have made them from red, green and blue.
    cinfo->raw_data_in = TRUE;
    jpeg_start_compress(cinfo, TRUE);
#ifdef QUORVALE_NEUTRAL_CHROMA_DCT
    if (neutralChroma) {
        job->lumaDct = cinfo->fdct->forward_DCT;
        cinfo->fdct->forward_DCT = NeutralChromaDct;
    }
#else
    (void)neutralChroma;
#endif
    return true;
}

bool WriteGroup(CompressJob* job, JSAMPIMAGE planes) {
    if (setjmp(job->errors.jump)) return false;
    jpeg_write_raw_data(&job->cinfo, planes, kGroup);
    return true;
}

bool FinishCompress(CompressJob* job) {
    if (setjmp(job->errors.jump)) return false;
    jpeg_finish_compress(&job->cinfo);
    return true;
}

// One encoding of planes: the codec object is destroyed and the output freed
// however it ends.
class RawJpeg {
public:
    RawJpeg(int width, int height, bool neutralChroma) : job_(NewJob()) {
        CompressJob* job = job_.get();
        // A gray preview at quality 80 takes about a bit per pixel; start a
        // little above that so the buffer seldom grows.
        const std::size_t initial = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) / 4 + 16384;
        job->dest.data = static_cast<JOCTET*>(std::malloc(initial));
        if (job->dest.data == nullptr) throw std::bad_alloc();
        job->dest.capacity = initial;
        job->dest.pub.next_output_byte = job->dest.data;
        job->dest.pub.free_in_buffer = initial;
        job->dest.pub.init_destination = InitMemoryDestination;
        job->dest.pub.empty_output_buffer = GrowMemoryDestination;
        job->dest.pub.term_destination = TermMemoryDestination;
        job->cinfo.err = InitJpegErrorManager(job->errors);
        if (!StartCompress(job, width, height, neutralChroma)) Fail();
    }
    RawJpeg(const RawJpeg&) = delete;
    RawJpeg& operator=(const RawJpeg&) = delete;

    // The row lengths of the planes: whole blocks.
    std::size_t LumaBytes() const { return std::size_t(job_->cinfo.comp_info[0].width_in_blocks) * DCTSIZE; }
    std::size_t ChromaBytes() const { return std::size_t(job_->cinfo.comp_info[1].width_in_blocks) * DCTSIZE; }

    // One group: `rows` rows of luminance and (rows + 1) / 2 of each
    // chrominance, in arrays with room for a whole group (kGroup and
    // kGroup / 2), where the last of each is repeated to the group's end,
    // as the library pads the bottom of a picture.
    void Write(JSAMPROW* luma, JSAMPROW* blue, JSAMPROW* red, int rows) {
        ThrowIfFailed();
        const int chromaRows = (rows + 1) / 2;
        std::fill(luma + rows, luma + kGroup, luma[rows - 1]);
        std::fill(blue + chromaRows, blue + kGroup / 2, blue[chromaRows - 1]);
        std::fill(red + chromaRows, red + kGroup / 2, red[chromaRows - 1]);
        JSAMPARRAY planes[3] = {luma, blue, red};
        if (!WriteGroup(job_.get(), planes)) Fail();
    }
    std::string Finish() {
        ThrowIfFailed();
        if (!FinishCompress(job_.get())) Fail();
        return std::string(reinterpret_cast<const char*>(job_->dest.data), job_->dest.size);
    }

private:
    // The codec object is destroyed and the output freed with the job, also
    // when the constructor throws.
    struct JobDeleter {
        void operator()(CompressJob* job) const {
            jpeg_destroy_compress(&job->cinfo);
            std::free(job->dest.data);
            delete job;
        }
    };
    static std::unique_ptr<CompressJob, JobDeleter> NewJob() {
        std::unique_ptr<CompressJob, JobDeleter> job(new CompressJob);
        std::memset(job.get(), 0, sizeof(CompressJob));  // destroying a codec object never created does nothing
        return job;
    }

    [[noreturn]] void Fail() {
        jpeg_destroy_compress(&job_->cinfo);  // before anything else runs; the deleter's call does nothing
        failed_ = true;
        throw std::runtime_error(job_->errors.message);
    }
    void ThrowIfFailed() const {
        if (failed_) throw std::runtime_error(job_->errors.message);
    }

    std::unique_ptr<CompressJob, JobDeleter> job_;
    bool failed_ = false;
};

// The library pads a row to whole blocks with its last sample.
void PadRow(std::uint8_t* row, std::size_t width, std::size_t bytes) {
    std::memset(row + width, row[width - 1], bytes - width);
}

// Red, green and blue to YCbCr in the library's own 16-bit fixed point
// (jccolor.c: the rounded weights, a half for Y and a half less one for Cb
// and Cr), so that the planes are the ones it would make.
constexpr std::int32_t Fix(double x) {
    return std::int32_t(x * 65536 + 0.5);
}
constexpr std::int32_t kOneHalf = 1 << 15;
constexpr std::int32_t kChromaOffset = (CENTERJSAMPLE << 16) + kOneHalf - 1;

void ToYCbCr(const TColor32* pixels, std::size_t count, std::uint8_t* luma, std::uint8_t* blue, std::uint8_t* red) {
    std::size_t i = 0;
#ifdef QUORVALE_AVX2_JPEG_PLANES
    if (ProcessorHasAvx2()) i = jpeg_avx2::ToYCbCr(pixels, count, luma, blue, red);
#endif
    for (; i < count; ++i) {
        const auto r = std::int32_t(pixels[i] >> 16 & 0xFF);
        const auto g = std::int32_t(pixels[i] >> 8 & 0xFF);
        const auto b = std::int32_t(pixels[i] & 0xFF);
        luma[i] = std::uint8_t((Fix(0.29900) * r + Fix(0.58700) * g + Fix(0.11400) * b + kOneHalf) >> 16);
        blue[i] = std::uint8_t((Fix(0.5) * b - Fix(0.16874) * r - Fix(0.33126) * g + kChromaOffset) >> 16);
        red[i] = std::uint8_t((Fix(0.5) * r - Fix(0.41869) * g - Fix(0.08131) * b + kChromaOffset) >> 16);
    }
}

// 2 x 2 averages as the library samples them down (jcsample.c): the
// rounding alternates between 1 and 2 along the row.
void HalveRows(const std::uint8_t* top, const std::uint8_t* bottom, std::size_t count, std::uint8_t* out) {
    std::size_t j = 0;
#ifdef QUORVALE_AVX2_JPEG_PLANES
    if (ProcessorHasAvx2()) j = jpeg_avx2::HalveRows(top, bottom, count, out);
#endif
    for (; j < count; ++j)
        out[j] = std::uint8_t((top[2 * j] + top[2 * j + 1] + bottom[2 * j] + bottom[2 * j + 1] + 1 + (j & 1)) >> 2);
}

}  // namespace

// Rows go in as the library's own converted and downsampled planes (raw
// data), padded the way its preprocessing pads: the last column repeated to
// whole blocks, an odd last row paired with itself for the chroma sampling,
// and the last row of each plane repeated to the bottom of the last group.
struct JpegRowEncoder::Work {
    Work(int width_, int height_, Input input_)
        : jpeg(width_, height_, input_ == Input::Gray),
          input(input_),
          width(std::size_t(width_)),
          height(height_),
          lumaBytes(jpeg.LumaBytes()),
          chromaBytes(jpeg.ChromaBytes()),
          // Full-resolution chrominance is padded to twice the sampled row.
          wideBytes(std::max(2 * chromaBytes, lumaBytes)),
          luma(kGroup * lumaBytes),
          chroma(input_ == Input::Gray ? chromaBytes : 2 * (kGroup / 2) * chromaBytes, CENTERJSAMPLE),
          wide(input_ == Input::Gray ? 0 : 4 * wideBytes) {}

    std::uint8_t* Luma(int row) { return luma.data() + std::size_t(row) * lumaBytes; }
    // Sampled chrominance row `row` of the group: plane 0 Cb, 1 Cr.
    std::uint8_t* Chroma(int plane, int row) {
        if (input == Input::Gray) return chroma.data();  // neutral, one row for all
        return chroma.data() + (std::size_t(plane) * (kGroup / 2) + std::size_t(row)) * chromaBytes;
    }
    // Full-resolution chrominance of the even (0) or odd (1) row of a pair.
    std::uint8_t* Wide(int plane, int parity) {
        return wide.data() + (std::size_t(plane) * 2 + std::size_t(parity)) * wideBytes;
    }

    void Halve(int from, int to) {
        const int row = (next % kGroup) / 2;
        for (int plane = 0; plane < 2; ++plane)
            HalveRows(Wide(plane, from), Wide(plane, to), chromaBytes, Chroma(plane, row));
    }

    // Row `next` is in place: sample the chrominance of a finished pair and
    // hand on a finished group.
    void RowDone() {
        if (input == Input::Colour && next % 2 == 1)
            Halve(0, 1);
        else if (input == Input::Colour && next == height - 1)
            Halve(0, 0);
        ++next;
        if (next % kGroup != 0 && next != height) return;
        const int rows = (next - 1) % kGroup + 1;
        JSAMPROW lumaRows[kGroup], blueRows[kGroup / 2], redRows[kGroup / 2];
        for (int i = 0; i < rows; ++i) lumaRows[i] = Luma(i);
        for (int i = 0; i < (rows + 1) / 2; ++i) {
            blueRows[i] = Chroma(0, i);
            redRows[i] = Chroma(1, i);
        }
        jpeg.Write(lumaRows, blueRows, redRows, rows);
    }

    void CheckRowFits(Input kind) const {
        if (kind != input || next >= height) throw std::logic_error("JpegRowEncoder: a row it was not made for");
    }

    RawJpeg jpeg;
    const Input input;
    const std::size_t width;
    const int height;
    const std::size_t lumaBytes, chromaBytes, wideBytes;
    std::vector<std::uint8_t> luma, chroma, wide;
    int next = 0;  // rows written
};

JpegRowEncoder::JpegRowEncoder(int width, int height, Input input)
    : work_(std::make_unique<Work>(width, height, input)) {}

JpegRowEncoder::~JpegRowEncoder() = default;

void JpegRowEncoder::WriteRow(const TColor32* pixels) {
    Work& w = *work_;
    w.CheckRowFits(Input::Colour);
    std::uint8_t* luma = w.Luma(w.next % kGroup);
    std::uint8_t* blue = w.Wide(0, w.next % 2);
    std::uint8_t* red = w.Wide(1, w.next % 2);
    ToYCbCr(pixels, w.width, luma, blue, red);
    PadRow(luma, w.width, w.lumaBytes);
    PadRow(blue, w.width, w.wideBytes);
    PadRow(red, w.width, w.wideBytes);
    w.RowDone();
}

void JpegRowEncoder::WriteRow(const std::uint8_t* samples) {
    Work& w = *work_;
    w.CheckRowFits(Input::Gray);
    std::uint8_t* luma = w.Luma(w.next % kGroup);
    std::memcpy(luma, samples, w.width);
    PadRow(luma, w.width, w.lumaBytes);
    w.RowDone();
}

std::string JpegRowEncoder::Finish() {
    return work_->jpeg.Finish();
}

std::string EncodeJpeg(const TBitmap32& bitmap) {
    JpegRowEncoder encoder(bitmap.Width(), bitmap.Height(), JpegRowEncoder::Input::Colour);
    for (int y = 0; y < bitmap.Height(); ++y) encoder.WriteRow(bitmap.ScanLine(y));
    return encoder.Finish();
}

// The rows are the encoder's luminance as they are, padded in place; the
// chrominance is one neutral row.
std::string EncodeGrayJpeg(int width, int height, GrayRows& rows) {
    RawJpeg jpeg(width, height, true);
    const std::vector<std::uint8_t> neutral(jpeg.ChromaBytes(), CENTERJSAMPLE);
    JSAMPROW luma[kGroup];
    JSAMPROW chroma[kGroup / 2];
    std::fill_n(chroma, kGroup / 2, const_cast<JSAMPROW>(neutral.data()));
    for (int y = 0; y < height;) {
        const int count = std::min(kGroup, height - y);
        rows.Next(luma, count);
        for (int i = 0; i < count; ++i) PadRow(luma[i], std::size_t(width), jpeg.LumaBytes());
        jpeg.Write(luma, chroma, chroma, count);
        y += count;
    }
    return jpeg.Finish();
}

void WriteJpegFile(const TBitmap32& bitmap, const std::string& path, FileOps& ops) {
    WriteFileAtomically(path, EncodeJpeg(bitmap), ops);
}

}  // namespace quorvale
