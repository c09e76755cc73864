#include "gif/QualityPalette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <libimagequant.h>

#include "gif/NearestColor.h"

namespace quorvale {
namespace {

// ---- The histogram ---------------------------------------------------------

// Colours and their counts in an open-addressed table. Once low bits are
// dropped, an entry stands for several colours and the table also sums the
// channels of its pixels, so that each entry still knows their mean; while
// every entry is one colour, its sums are its colour times its count and the
// table holds 8 bytes a slot.
class Histogram {
public:
    struct Entry {
        std::uint32_t Count = 0;  // a frame has at most 2^28 pixels
        std::array<std::uint64_t, 3> Sum{};
        TPaletteColor Mean() const {
            const auto mean = [this](std::size_t c) { return std::uint8_t((Sum[c] + Count / 2) / Count); };
            return {mean(0), mean(1), mean(2)};
        }
    };

    explicit Histogram(const TBitmap32& bitmap) : slots_(kSlots) {
        const TColor32* p = bitmap.Bits();
        const TColor32* end = p + bitmap.PixelCount();
        // A pixel's key is its colour (0xRRGGBB) with `dropped_` low bits of
        // each channel shifted out.
        std::uint32_t mask = 0xFFFFFFu;
        for (; p != end; ++p) {
            const std::uint32_t key = ((*p & 0xFFFFFFu) >> dropped_) & mask;
            Add(key, 1, {RedComponent(*p), GreenComponent(*p), BlueComponent(*p)});
            if (entries_ > kMostEntries) {
                while (entries_ > kMostEntries) DropABit();
                mask = (0xFFu >> dropped_) * 0x010101u;
            }
        }
    }

    // Whether each entry is one colour.
    bool Exact() const { return dropped_ == 0; }
    // In the table's order: the same for the same pixels.
    std::vector<Entry> Entries() const {
        std::vector<Entry> out;
        out.reserve(entries_);
        for (std::size_t i = 0; i < kSlots; ++i)
            if (slots_[i].Key != kEmpty) out.push_back({slots_[i].Count, SumsOf(i)});
        return out;
    }

private:
    using Sums = std::array<std::uint64_t, 3>;
    struct Slot {
        std::uint32_t Key = kEmpty;
        std::uint32_t Count = 0;
    };
    static constexpr std::uint32_t kEmpty = ~0u;  // no key: keys have 24 bits
    static constexpr std::size_t kSlots = std::size_t(1) << 16;
    // At most half full, so a probe ends soon; 2^15 entries always suffice
    // once 3 bits are dropped.
    static constexpr std::size_t kMostEntries = kSlots / 2;

    Sums SumsOf(std::size_t slot) const {
        if (!sums_.empty()) return sums_[slot];
        const std::uint64_t key = slots_[slot].Key, count = slots_[slot].Count;
        return {(key >> 16) * count, (key >> 8 & 0xFF) * count, (key & 0xFF) * count};
    }

    void Add(std::uint32_t key, std::uint32_t count, const Sums& sums) {
        // Neighbouring pixels often share a colour: the last slot first.
        std::size_t slot = last_;
        if (slots_[slot].Key != key) {
            slot = (key * 0x9E3779B1u) >> 16;
            while (slots_[slot].Key != key && slots_[slot].Key != kEmpty) slot = (slot + 1) & (kSlots - 1);
            last_ = slot;
        }
        Slot& s = slots_[slot];
        if (s.Key == kEmpty) {
            s.Key = key;
            ++entries_;
        }
        s.Count += count;
        if (!sums_.empty())
            for (std::size_t c = 0; c < 3; ++c) sums_[slot][c] += sums[c];
    }

    // Merges the entries that differ only in the next lowest bit of a
    // channel. The sums carry over, so every entry still knows its mean.
    void DropABit() {
        std::vector<Slot> oldSlots(kSlots);
        std::vector<Sums> oldSums;
        oldSlots.swap(slots_);
        oldSums.swap(sums_);
        const auto sumsOf = [&](std::size_t i) {
            if (!oldSums.empty()) return oldSums[i];
            const std::uint64_t key = oldSlots[i].Key, count = oldSlots[i].Count;
            return Sums{(key >> 16) * count, (key >> 8 & 0xFF) * count, (key & 0xFF) * count};
        };
        sums_.assign(kSlots, Sums{});
        entries_ = 0;
        last_ = 0;
        ++dropped_;
        for (std::size_t i = 0; i < kSlots; ++i) {
            if (oldSlots[i].Key == kEmpty) continue;
            Add((oldSlots[i].Key >> 1) & 0x7F7F7Fu, oldSlots[i].Count, sumsOf(i));
        }
    }

    std::vector<Slot> slots_;
    std::vector<Sums> sums_;  // none while exact
    std::size_t last_ = 0;    // the slot of the last key added
    std::size_t entries_ = 0;
    int dropped_ = 0;
};

// ---- libimagequant ---------------------------------------------------------

// The library parallelises some loops with OpenMP. Its team size is set for
// the calling thread, through whichever OpenMP runtime the library brought
// along (none when it was built without): one thread, so that the export's
// workers do not each start a team, and the result is the same on any pool.
void UseOneOpenMpThread() {
    using SetNumThreads = void (*)(int);
    static const auto setNumThreads = reinterpret_cast<SetNumThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (setNumThreads) setNumThreads(1);
}

// Through operator new, so that the library's memory counts where ours does.
void* LiqAllocate(std::size_t bytes) {
    return ::operator new(bytes, std::nothrow);
}
void LiqFree(void* p) {
    ::operator delete(p);
}

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

void Check(liq_error error) {
    switch (error) {
        case LIQ_OK:
            return;
        case LIQ_OUT_OF_MEMORY:
            throw std::bad_alloc();
        default:
            throw std::runtime_error("libimagequant failed (error " + std::to_string(int(error)) + ")");
    }
}

// The library's working gamma: given it, colours stay sRGB values inside.
const double kSrgbValues = double(0.5499f);
// Speed 6 of 10: a few k-means rounds over the histogram. Slower settings
// gain little here and would double the time of a frame.
constexpr int kSpeed = 7;

TPalette QuantizeWithLibrary(const std::vector<Histogram::Entry>& entries) {
    UseOneOpenMpThread();
    const std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create_with_allocator(LiqAllocate, LiqFree));
    if (!attr) throw std::runtime_error("libimagequant cannot start");
    Check(liq_set_speed(attr.get(), kSpeed));
    Check(liq_set_max_colors(attr.get(), 256));
    const std::unique_ptr<liq_histogram, LiqDeleter> histogram(liq_histogram_create(attr.get()));
    if (!histogram) throw std::bad_alloc();

    std::vector<liq_histogram_entry> colours;
    colours.reserve(entries.size());
    for (const Histogram::Entry& e : entries) {
        const TPaletteColor mean = e.Mean();
        colours.push_back({{mean.R, mean.G, mean.B, 255}, e.Count});
    }
    // The library sizes its own table by the square of the first call's
    // count: a first small call keeps that table small (and the count's
    // square within an int) however many colours follow.
    const std::size_t first = std::min<std::size_t>(colours.size(), 1024);
    Check(liq_histogram_add_colors(histogram.get(), attr.get(), colours.data(), int(first), kSrgbValues));
    if (first < colours.size())
        Check(liq_histogram_add_colors(histogram.get(), attr.get(), colours.data() + first, int(colours.size() - first),
                                       kSrgbValues));

    liq_result* raw = nullptr;
    Check(liq_histogram_quantize(histogram.get(), attr.get(), &raw));
    const std::unique_ptr<liq_result, LiqDeleter> result(raw);
    const liq_palette* found = liq_get_palette(result.get());
    if (!found || found->count == 0) throw std::runtime_error("libimagequant gave no palette");
    TPalette palette;
    for (unsigned i = 0; i < found->count && i < 256; ++i)
        palette.push_back({found->entries[i].r, found->entries[i].g, found->entries[i].b});
    return palette;
}

// One round of Lloyd's method in sRGB: each colour of the histogram goes to
// its nearest palette entry, and each entry moves to the rounded mean of the
// pixels it got. The library rounds its colours down and weighs its errors
// its own way; this makes the squared error of mapping each pixel to its
// nearest entry no larger, and usually smaller.
void MoveToMeans(TPalette& palette, const std::vector<Histogram::Entry>& entries) {
    struct Sums {
        std::uint64_t Count = 0, Channel[3] = {};
    };
    std::vector<Sums> sums(palette.size());
    NearestColorFinder finder(palette);
    for (const Histogram::Entry& e : entries) {
        const TPaletteColor mean = e.Mean();
        Sums& s = sums[finder.Nearest(mean.R, mean.G, mean.B)];
        s.Count += e.Count;
        for (int c = 0; c < 3; ++c) s.Channel[c] += e.Sum[c];
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Sums& s = sums[i];
        if (s.Count == 0) continue;  // nearest to nothing: kept as it is
        const auto mean = [&s](int c) { return std::uint8_t((s.Channel[c] + s.Count / 2) / s.Count); };
        palette[i] = {mean(0), mean(1), mean(2)};
    }
}

}  // namespace

TPalette BuildQualityPalette(const TBitmap32& bitmap) {
    if (bitmap.Empty()) return {};
    bool exact = false;
    std::vector<Histogram::Entry> entries;
    {
        // The table goes before the library starts.
        const Histogram histogram(bitmap);
        exact = histogram.Exact();
        entries = histogram.Entries();
    }
    if (exact && entries.size() <= 256) {
        // Few enough colours: the frame's own.
        TPalette palette;
        for (const Histogram::Entry& e : entries) palette.push_back(e.Mean());
        return palette;
    }
    TPalette palette = QuantizeWithLibrary(entries);
    MoveToMeans(palette, entries);
    return palette;
}

}  // namespace quorvale
