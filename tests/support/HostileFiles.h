#pragma once
// Small files made to hurt a reader: a few hundred bytes that declare huge
// images, chunks that claim gigabytes, JPEG layouts one decoding path accepts
// and another refuses. Built byte by byte so each holds exactly its trap; the
// tests and the hostile benchmark share them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "SerFiles.h"

namespace quorvale::hostile {

// ---- JPEG ---------------------------------------------------------------------

// Entropy-coded bits, most significant first, with a 0x00 stuffed after every
// 0xFF byte; Finish() pads the last byte with 1 bits as encoders do.
class JpegBits {
public:
    void Put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = std::uint8_t((current_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) Flush();
        }
    }
    std::string Finish() {
        while (filled_ != 0) Put(1, 1);
        return bytes_;
    }

private:
    void Flush() {
        bytes_ += char(current_);
        if (current_ == 0xFF) bytes_ += '\0';
        current_ = 0;
        filled_ = 0;
    }
    std::string bytes_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

struct JpegComponent {
    int id;
    int h;
    int v;
};

// Marker segments of a JPEG stream, in the order they are added.
class JpegStream {
public:
    JpegStream() { bytes_ = "\xFF\xD8"; }

    // One quantisation table of ones, 8-bit precision.
    JpegStream& Dqt(int id) { return Segment(0xDB, std::string(1, char(id)) + std::string(64, '\x01')); }

    JpegStream& Sof(int marker, int width, int height, const std::vector<JpegComponent>& components) {
        std::string p;
        p += '\x08';
        p += Be16(height);
        p += Be16(width);
        p += char(components.size());
        for (const JpegComponent& c : components) {
            p += char(c.id);
            p += char((c.h << 4) | c.v);
            p += '\0';  // quantisation table 0
        }
        return Segment(marker, p);
    }

    // A Huffman table whose codes all have the length `codeLength`.
    JpegStream& Dht(int tableClass, int id, int codeLength, const std::vector<std::uint8_t>& symbols) {
        std::string p;
        p += char((tableClass << 4) | id);
        for (int length = 1; length <= 16; ++length) p += char(length == codeLength ? symbols.size() : 0);
        for (std::uint8_t s : symbols) p += char(s);
        return Segment(0xC4, p);
    }

    // `components` lists component id and (DC table << 4 | AC table).
    JpegStream& Sos(const std::vector<std::pair<int, int>>& components, int ss, int se, int ah, int al) {
        std::string p;
        p += char(components.size());
        for (const auto& [id, tables] : components) {
            p += char(id);
            p += char(tables);
        }
        p += char(ss);
        p += char(se);
        p += char((ah << 4) | al);
        return Segment(0xDA, p);
    }

    // A comment segment of `size` bytes: filler the decoder skips.
    JpegStream& Com(std::size_t size) { return Segment(0xFE, std::string(size, 'x')); }

    JpegStream& Data(const std::string& entropyCoded) {
        bytes_ += entropyCoded;
        return *this;
    }
    std::string End() const { return bytes_ + "\xFF\xD9"; }
    std::string Unfinished() const { return bytes_; }

private:
    static std::string Be16(int v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
    JpegStream& Segment(int marker, const std::string& payload) {
        bytes_ += '\xFF';
        bytes_ += char(marker);
        bytes_ += Be16(int(payload.size()) + 2);
        bytes_ += payload;
        return *this;
    }
    std::string bytes_;
};

// Huffman tables with one symbol each (code "0"): DC difference 0 and end of
// block, so every block of the scan costs two bits and decodes to flat grey.
inline JpegStream& FlatHuffmanTables(JpegStream& s) {
    return s.Dht(0, 0, 1, {0x00}).Dht(1, 0, 1, {0x00});
}

// A valid baseline JPEG of flat grey blocks.
inline std::string FlatBaselineJpeg(int width, int height) {
    JpegStream s;
    s.Dqt(0).Sof(0xC0, width, height, {{1, 1, 1}});
    FlatHuffmanTables(s).Sos({{1, 0x00}}, 0, 63, 0, 0);
    const long blocks = long((width + 7) / 8) * long((height + 7) / 8);
    JpegBits bits;
    for (long i = 0; i < blocks; ++i) bits.Put(0, 2);
    return s.Data(bits.Finish()).End();
}

// Arithmetic coding lets a scan end early: the decoder supplies zeros once it
// meets a marker, so this decodes "successfully" at any declared size.
inline std::string ArithmeticJpeg(int width, int height) {
    return JpegStream().Dqt(0).Sof(0xC9, width, height, {{1, 1, 1}}).Sos({{1, 0x00}}, 0, 63, 0, 0).End();
}

// The same trick for a progressive arithmetic file of three full-resolution
// components: the decoder keeps every coefficient of the image in memory.
inline std::string ArithmeticProgressiveJpeg(int width, int height) {
    return JpegStream()
        .Dqt(0)
        .Sof(0xCA, width, height, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}})
        .Sos({{1, 0x00}, {2, 0x00}, {3, 0x00}}, 0, 0, 0, 0)
        .End();
}

// A progressive Huffman file whose one AC scan covers every block with
// end-of-band runs of 32767 blocks: no DC scan, a few hundred bytes, and the
// decoder still holds and transforms every block.
inline void EndOfBandRuns(JpegBits& bits, long blocks);

inline std::string EndOfBandRunJpeg(int width, int height) {
    JpegStream s;
    // "00": a run of 2^14 + 14 bits, "01": 2^7 + 7 bits, "10": one block.
    s.Dqt(0).Sof(0xC2, width, height, {{1, 1, 1}}).Dht(1, 0, 2, {0xE0, 0x70, 0x00}).Sos({{1, 0x00}}, 1, 63, 0, 0);
    JpegBits bits;
    EndOfBandRuns(bits, long((width + 7) / 8) * long((height + 7) / 8));
    return s.Data(bits.Finish()).End();
}

// A baseline file that declares a large image and stops after `dataBytes` of
// scan data: the decoder runs out of data in the first rows.
inline std::string TruncatedBaselineJpeg(int width, int height, int dataBytes) {
    JpegStream s;
    s.Dqt(0).Sof(0xC0, width, height, {{1, 1, 1}});
    FlatHuffmanTables(s).Sos({{1, 0x00}}, 0, 63, 0, 0);
    return s.Data(std::string(std::size_t(dataBytes), '\0')).Unfinished();
}

// 3 x 1 luma over 2 x 1 chroma: sampling ratios libjpeg cannot upsample, in
// otherwise well-formed data.
inline std::string FractionalSamplingJpeg() {
    const int width = 48, height = 16;
    JpegStream s;
    s.Dqt(0).Sof(0xC0, width, height, {{1, 3, 1}, {2, 2, 1}, {3, 2, 1}});
    FlatHuffmanTables(s).Sos({{1, 0x00}, {2, 0x00}, {3, 0x00}}, 0, 63, 0, 0);
    const int mcus = (width / 24) * (height / 8);
    JpegBits bits;
    for (int i = 0; i < mcus * 7; ++i) bits.Put(0, 2);
    return s.Data(bits.Finish()).End();
}

// A valid JPEG with one stray byte between the start marker and the next
// marker, which libjpeg skips with a warning.
inline std::string StrayByteAfterStartJpeg() {
    const std::string good = FlatBaselineJpeg(16, 16);
    return good.substr(0, 2) + '\0' + good.substr(2);
}

// The arithmetic progressive file again, padded with comments so that its
// size allows its pixels: the decoder would hold 6 bytes of coefficients for
// every pixel (1.5 GB at 16384 x 16384) before the first row comes out.
inline std::string PaddedProgressiveJpeg(int width, int height) {
    JpegStream s;
    s.Dqt(0).Sof(0xCA, width, height, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}});
    const std::size_t needed = std::size_t(width) * std::size_t(height) / 2048 + 1;
    for (std::size_t padded = 0; padded < needed; padded += 60000) s.Com(60000);
    return s.Sos({{1, 0x00}, {2, 0x00}, {3, 0x00}}, 0, 0, 0, 0).End();
}

// End-of-band runs over `blocks` blocks, with the AC table of
// EndOfBandRunJpeg.
inline void EndOfBandRuns(JpegBits& bits, long blocks) {
    for (; blocks >= 32767; blocks -= 32767) {
        bits.Put(0b00, 2);
        bits.Put(0x3FFF, 14);
    }
    while (blocks >= 128) {
        const long run = blocks < 255 ? blocks : 255;
        bits.Put(0b01, 2);
        bits.Put(std::uint32_t(run - 128), 7);
        blocks -= run;
    }
    for (; blocks > 0; --blocks) bits.Put(0b10, 2);
}

// A gray progressive file of `side` x `side` pixels and `scans` scans, each
// legal in its place: a DC scan of one bit a block, then every coefficient
// on its own, sent from bit 13 down to bit 0 (one first scan, then
// refinements), each scan an end-of-band run over the whole picture. About
// 700 KB at 16384 x 16384 with 496 scans, each scan going over 4 million
// blocks: what an encoder's scan script may legally ask for.
inline std::string SuccessiveScansJpeg(int side, int scans) {
    JpegStream s;
    s.Dqt(0).Sof(0xC2, side, side, {{1, 1, 1}}).Dht(0, 0, 1, {0x00}).Sos({{1, 0x00}}, 0, 0, 0, 0);
    const long blocks = long((side + 7) / 8) * long((side + 7) / 8);
    JpegBits dc;
    for (long i = 0; i < blocks; ++i) dc.Put(0, 1);
    s.Data(dc.Finish()).Dht(1, 0, 2, {0xE0, 0x70, 0x00});
    int made = 1;
    for (int k = 1; k <= 63 && made < scans; ++k)
        for (int bit = 13; bit >= 0 && made < scans; --bit, ++made) {
            s.Sos({{1, 0x00}}, k, k, bit == 13 ? 0 : bit + 1, bit);
            JpegBits ac;
            EndOfBandRuns(ac, blocks);
            s.Data(ac.Finish());
        }
    return s.End();
}

// A progressive file of `scans` AC scans over one 8 x 8 block.
inline std::string ManyScansJpeg(int scans) {
    JpegStream s;
    s.Dqt(0).Sof(0xC2, 8, 8, {{1, 1, 1}}).Dht(0, 0, 1, {0x00}).Sos({{1, 0x00}}, 0, 0, 0, 0).Data("\x7F");
    s.Dht(1, 0, 1, {0x00});
    for (int i = 0; i < scans; ++i) s.Sos({{1, 0x00}}, 1, 63, 0, 0).Data("\x7F");
    return s.End();
}

// ---- PNG ----------------------------------------------------------------------

inline std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A chunk with the given length field (normally data.size()) and a correct CRC.
inline std::string PngChunk(const std::string& type, const std::string& data, std::uint32_t lengthField) {
    const std::string typed = type + data;
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
    return Be32(lengthField) + typed + Be32(crc);
}
inline std::string PngChunk(const std::string& type, const std::string& data) {
    return PngChunk(type, data, std::uint32_t(data.size()));
}

inline std::string PngSignatureAndHeader(std::uint32_t width, std::uint32_t height, int depth, int colorType) {
    std::string ihdr = Be32(width) + Be32(height);
    ihdr += char(depth);
    ihdr += char(colorType);
    ihdr += std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr);
}

inline std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

// 42 bytes: a 1 x 1 header, then a tEXt chunk that claims 2 GB and holds one.
inline std::string HugeTextChunkPng() {
    std::string bytes = PngSignatureAndHeader(1, 1, 8, 0);
    bytes += Be32(0x7FFFFFFF) + "tEXt" + "k";
    return bytes;
}

// A header for `width` x `height` RGBA and well-formed image data that ends
// after `rows` rows of zeros.
inline std::string ShortImageDataPng(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
    const std::string raw(std::size_t(rows) * (std::size_t(width) * 4 + 1), '\0');
    return PngSignatureAndHeader(width, height, 8, 6) + PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
}

// A valid 1-bit grey PNG of zeros: deflate packs it about a thousand to one.
inline std::string DensePng(std::uint32_t width, std::uint32_t height) {
    const std::string raw(std::size_t(height) * ((width + 7) / 8 + 1), '\0');
    return PngSignatureAndHeader(width, height, 1, 0) + PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
}

// ---- SER ----------------------------------------------------------------------

// The 178-byte header alone.
inline std::string SerHeaderOnly(std::int32_t width, std::int32_t height, std::int32_t depth) {
    return testing::SerBytes({width, height, depth});
}

// ---- The set the benchmark measures --------------------------------------------

enum class Kind { Jpeg, Png, Ser };

struct HostileFile {
    std::string name;
    Kind kind;
    std::function<std::string()> make;
    // What accepting or refusing it may cost: a file refused by the decode
    // budget has used it up first.
    double goalMs = 50;
    double goalMb = 64;
};

inline std::vector<HostileFile> AllHostileFiles() {
    return {
        {"arithmetic-16384x16384.jpg", Kind::Jpeg, [] { return ArithmeticJpeg(16384, 16384); }},
        {"arithmetic-progressive-16384x16384.jpg", Kind::Jpeg, [] { return ArithmeticProgressiveJpeg(16384, 16384); }},
        {"eob-runs-16384x16384.jpg", Kind::Jpeg, [] { return EndOfBandRunJpeg(16384, 16384); }},
        {"truncated-16384x16384.jpg", Kind::Jpeg, [] { return TruncatedBaselineJpeg(16384, 16384, 200); }},
        {"fractional-sampling.jpg", Kind::Jpeg, [] { return FractionalSamplingJpeg(); }},
        {"stray-byte-after-start.jpg", Kind::Jpeg, [] { return StrayByteAfterStartJpeg(); }},
        {"many-scans.jpg", Kind::Jpeg, [] { return ManyScansJpeg(1000); }},
        {"successive-scans-16384x16384.jpg", Kind::Jpeg, [] { return SuccessiveScansJpeg(16384, 496); }},
        {"successive-scans-4096x4096.jpg", Kind::Jpeg, [] { return SuccessiveScansJpeg(4096, 496); }, 1000, 256},
        {"padded-progressive-16384x16384.jpg", Kind::Jpeg, [] { return PaddedProgressiveJpeg(16384, 16384); }},
        {"sound-flat-1024x1024.jpg", Kind::Jpeg, [] { return FlatBaselineJpeg(1024, 1024); }},
        {"text-chunk-2gb.png", Kind::Png, [] { return HugeTextChunkPng(); }},
        {"short-data-16384x16384.png", Kind::Png, [] { return ShortImageDataPng(16384, 16384, 4); }},
        {"dense-1bit-8192x300.png", Kind::Png, [] { return DensePng(8192, 300); }},
        {"header-only-46340x46340.ser", Kind::Ser, [] { return SerHeaderOnly(46340, 46340, 8); }},
        {"header-only-16384x16384.ser", Kind::Ser, [] { return SerHeaderOnly(16384, 16384, 8); }},
    };
}

}  // namespace quorvale::hostile
