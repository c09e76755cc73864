#include "best/BestFrames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/WorkAhead.h"
#include "ser/SerCapture.h"
#include "ser/SerSamples.h"
#include "ser/SerWriter.h"

namespace quorvale {
namespace {

// A capture as the workers read it: one descriptor, read with pread only.
struct Source {
    Source(const std::string& path, const SerHeader& header) : Path(path), Header(header), File(path) {}
    std::string Path;
    SerHeader Header;
    mutable ReadOnlyFile File;
};

// A run of frames measured as one piece of work.
struct RunKey {
    std::shared_ptr<const Source> Capture;
    std::int64_t First = 0, Count = 0;
    bool operator==(const RunKey&) const = default;
};

// A kept frame's window, as the new file takes it.
struct WindowKey {
    std::shared_ptr<const Source> Capture;
    std::int64_t Frame = 0;
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const WindowKey&) const = default;
};

// Memory handed from task to task (cell planes, windows), so that each
// refills memory already mapped instead of faulting in fresh pages; it
// holds at most what was in use at once.
template <class T>
class Pool {
public:
    // An object of the pool, given back when the lease ends.
    class Lease {
    public:
        explicit Lease(Pool& pool) : pool_(&pool), item_(pool.Take()) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                GiveBack();
                pool_ = other.pool_;
                item_ = std::move(other.item_);
            }
            return *this;
        }
        ~Lease() { GiveBack(); }
        T& operator*() const { return *item_; }
        T* operator->() const { return item_.get(); }

    private:
        void GiveBack() noexcept {
            if (item_) pool_->Give(std::move(item_));
        }
        Pool* pool_;
        std::unique_ptr<T> item_;
    };

private:
    std::unique_ptr<T> Take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<T>();
        auto item = std::move(free_.back());
        free_.pop_back();
        return item;
    }
    void Give(std::unique_ptr<T> item) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            free_.push_back(std::move(item));
        } catch (...) {  // without memory to keep it, it is freed
        }
    }
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

using Window = Pool<std::vector<unsigned char>>::Lease;

std::uint64_t Pixels(const SerHeader& h) {
    return std::uint64_t(std::max(h.Width, 0)) * std::uint64_t(std::max(h.Height, 0));
}

std::uint64_t PixelBytes(const SerHeader& h) {
    return std::uint64_t(h.SamplesPerPixel()) * std::uint64_t(h.BytesPerSample());
}

[[noreturn]] void ThrowChanged(const std::string& path) {
    throw std::runtime_error(path + ": the file changed while it was read; nothing written");
}

// Rows of a frame are read in bands of about this many bytes, each from the
// window's first pixel in its first row to its last in its last row: a read
// per row would cost more in system calls than the bytes between windows.
constexpr std::uint64_t kWindowBandBytes = 1 << 20;

// The window's samples as the file stores them, row by row, in memory of
// the pool (whose windows of a capture all have one size).
Window ReadWindow(const WindowKey& key, Pool<std::vector<unsigned char>>& pool) {
    const Source& source = *key.Capture;
    const SerHeader& h = source.Header;
    const std::uint64_t pixel = PixelBytes(h), frameRow = std::uint64_t(h.Width) * pixel;
    const std::uint64_t row = std::uint64_t(key.Width) * pixel;
    Window window(pool);
    std::vector<unsigned char>& bytes = *window;
    bytes.resize(std::size_t(row * std::uint64_t(key.Height)));
    const std::uint64_t start =
        *h.FrameOffset(key.Frame) + std::uint64_t(key.Y) * frameRow + std::uint64_t(key.X) * pixel;
    const auto read = [&](unsigned char* into, std::uint64_t size, std::uint64_t at) {
        if (source.File.ReadAt(into, std::size_t(size), std::int64_t(at)) != size) ThrowChanged(source.Path);
    };
    // Whole rows lie one after the other: one read.
    if (key.Width == h.Width) {
        read(bytes.data(), bytes.size(), start);
        return window;
    }
    const auto bandRows =
        std::int32_t(std::clamp<std::uint64_t>(kWindowBandBytes / frameRow, 1, std::uint64_t(key.Height)));
    std::vector<unsigned char> band(std::size_t(std::uint64_t(bandRows - 1) * frameRow + row));
    for (std::int32_t y = 0; y < key.Height; y += bandRows) {
        const std::int32_t rows = std::min(bandRows, key.Height - y);
        read(band.data(), std::uint64_t(rows - 1) * frameRow + row, start + std::uint64_t(y) * frameRow);
        for (std::int32_t r = 0; r < rows; ++r)
            std::memcpy(bytes.data() + std::size_t(std::uint64_t(y + r) * row),
                        band.data() + std::size_t(std::uint64_t(r) * frameRow), std::size_t(row));
    }
    return window;
}

// The kept frames' time stamps, in the new file's order, read from the
// trailer in pieces that hold kept frames.
std::vector<std::int64_t> KeptStamps(const SerCapture& capture, const std::vector<std::int64_t>& kept) {
    constexpr std::int64_t kPiece = 1 << 16;
    std::vector<std::size_t> byFrame(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) byFrame[k] = k;
    std::sort(byFrame.begin(), byFrame.end(), [&](std::size_t a, std::size_t b) { return kept[a] < kept[b]; });
    std::vector<std::int64_t> stamps(kept.size());
    std::vector<std::int64_t> piece;
    std::int64_t pieceStart = -1;
    for (const std::size_t k : byFrame) {
        const std::int64_t frame = kept[k];
        if (pieceStart < 0 || frame >= pieceStart + std::int64_t(piece.size())) {
            pieceStart = frame / kPiece * kPiece;
            piece = capture.Timestamps(pieceStart, kPiece);
            if (frame - pieceStart >= std::int64_t(piece.size())) ThrowChanged(capture.Path());
        }
        stamps[k] = piece[std::size_t(frame - pieceStart)];
    }
    return stamps;
}

std::string NoFramePasses(const BestCapture& best) {
    std::int64_t counts[6] = {};
    for (const FrameVerdict& v : best.Chosen.Verdicts) ++counts[int(v.Reason)];
    std::string why;
    for (const FrameReason r : {FrameReason::CutShort, FrameReason::Cloud, FrameReason::Torn, FrameReason::Edge}) {
        if (counts[int(r)] == 0) continue;
        why += (why.empty() ? "" : ", ") + std::to_string(counts[int(r)]) + " " + std::string(*ReasonCode(r));
    }
    return best.Path + ": no frame passes the checks (" + why + ")";
}

// Frames are measured in runs of about this many bytes: a small camera's
// frame takes less time to measure than to hand from thread to thread.
constexpr std::uint64_t kRunBytes = 4 << 20;

void Measure(BestCapture& best, const std::shared_ptr<const Source>& source, Workers& workers, BestHooks& hooks) {
    Pool<CellPlane> planes;
    WorkAhead<RunKey, std::vector<FrameFacts>> ahead(
        workers, {.Make =
                      [&planes](const RunKey& key) {
                          const Pool<CellPlane>::Lease cells(planes);
                          std::vector<FrameFacts> facts;
                          facts.reserve(std::size_t(key.Count));
                          for (std::int64_t f = key.First; f < key.First + key.Count; ++f)
                              facts.push_back(JudgeFrame(key.Capture->File, key.Capture->Header, f, *cells));
                          return facts;
                      },
                  // The cells, a band of rows, a row kept to compare, the facts.
                  .Estimate =
                      [](const RunKey& key) {
                          const SerHeader& h = key.Capture->Header;
                          return Pixels(h) / 4 + 5 * kSerBandBytes + std::uint64_t(h.Width) * PixelBytes(h) +
                                 std::uint64_t(key.Count) * sizeof(FrameFacts);
                      },
                  .File = [](const RunKey& key) { return key.Capture->Path; },
                  // Eight a thread: a run's memory is taken only while it is
                  // measured and its facts are small, and on a busy machine
                  // this thread may be slow to wake and queue the next.
                  .PerThread = 8});
    const std::int64_t present = best.FramesPresent;
    const auto perRun = std::int64_t(std::clamp<std::uint64_t>(kRunBytes / *source->Header.FrameBytes(), 1, 256));
    const std::int64_t runs = (present + perRun - 1) / perRun;
    const auto keyOf = [&](std::int64_t r) {
        return RunKey{source, r * perRun, std::min(perRun, present - r * perRun)};
    };
    best.Facts.reserve(std::size_t(present));
    for (std::int64_t r = 0; r < runs; ++r) {
        hooks.Progress(r * perRun, present);
        ahead.TopUp(std::size_t(r) + 1, std::size_t(runs),
                    [&](std::size_t n) { return std::optional(keyOf(std::int64_t(n))); });
        const std::vector<FrameFacts> facts = ahead.Take(std::size_t(r), keyOf(r));
        best.Facts.insert(best.Facts.end(), facts.begin(), facts.end());
    }
}

// Writes the kept windows, and the trailer, and names the file, unless the
// capture is no longer the file `identity` says it was read from: then the
// copy would be no true one.
void Write(BestCapture& best, const std::shared_ptr<const Source>& source, const SerCapture& capture,
           const std::vector<unsigned char>& headerBytes, const std::optional<FileIdentity>& identity, Workers& workers,
           BestHooks& hooks, FileOps& files) {
    const Selection& chosen = best.Chosen;
    const std::string folder = hooks.OutputFolder();
    const std::string target = JoinPath(folder, ExtractFileName(best.Path));
    SerFileWriter writer(NewFileIn{folder, target}, source->Header, headerBytes, chosen.Width, chosen.Height,
                         std::int32_t(chosen.Kept.size()), capture.HasTimestamps(), files);
    const auto keyOf = [&](std::size_t k) {
        const std::int64_t frame = chosen.Kept[k];
        const FrameVerdict& v = chosen.Verdicts[std::size_t(frame)];
        return WindowKey{source, frame, v.CropX, v.CropY, chosen.Width, chosen.Height};
    };
    Pool<std::vector<unsigned char>> windows;
    WorkAhead<WindowKey, Window> ahead(
        workers, {.Make = [&windows](const WindowKey& key) { return ReadWindow(key, windows); },
                  // The window and a band of rows.
                  .Estimate =
                      [](const WindowKey& key) {
                          const std::uint64_t pixel = PixelBytes(key.Capture->Header);
                          return std::uint64_t(key.Width) * std::uint64_t(key.Height) * pixel + kWindowBandBytes +
                                 std::uint64_t(key.Capture->Header.Width) * pixel;
                      },
                  .File = [](const WindowKey& key) { return key.Capture->Path; },
                  .PerThread = 2});
    for (std::size_t k = 0; k < chosen.Kept.size(); ++k) {
        ahead.TopUp(k + 1, chosen.Kept.size(), [&](std::size_t n) { return std::optional(keyOf(n)); });
        writer.AddFrame(*ahead.Take(k, keyOf(k)));
    }
    const std::vector<std::int64_t> stamps =
        capture.HasTimestamps() ? KeptStamps(capture, chosen.Kept) : std::vector<std::int64_t>();
    if (IdentityOf(best.Path) != identity) ThrowChanged(best.Path);
    best.Output = writer.Finish(stamps, [&](long long n) { return SeriesName(target, n); });
    best.BytesOut = writer.Size();
}

}  // namespace

BestCapture MakeBest(const std::string& path, const SelectionRules& rules, Workers& workers, BestHooks& hooks,
                     FileOps& files) {
    BestCapture best;
    best.Path = path;
    try {
        const SerCapture capture(path);
        const std::optional<FileIdentity> identity = IdentityOf(path);
        best.Header = capture.Header();
        best.BytesIn = capture.FileSize();
        best.FramesPresent = capture.FramesPresent();
        const SerHeader& h = best.Header;
        if (best.FramesPresent == 0)
            throw std::runtime_error(path + ": no whole frame in the file (it declares " +
                                     std::to_string(h.FrameCount) + " frames of " +
                                     std::to_string(h.FrameBytes().value_or(0)) + " bytes and holds " +
                                     std::to_string(best.BytesIn) + " bytes)");
        if (best.FramesPresent > kMaxBestFrames)
            throw std::runtime_error(path + ": " + std::to_string(best.FramesPresent) +
                                     " frames, more than best takes from one capture (" +
                                     std::to_string(kMaxBestFrames) + ")");
        CheckSerFramePixels(path, h);
        // A frame the file holds in part follows the whole ones.
        const std::uint64_t held = std::uint64_t(best.BytesIn) - std::uint64_t(kSerHeaderSize);
        const bool partial = capture.CutShort() && held > *h.FrameBytes() * std::uint64_t(best.FramesPresent);

        const auto source = std::make_shared<const Source>(path, h);
        std::vector<unsigned char> headerBytes(static_cast<std::size_t>(kSerHeaderSize));
        if (source->File.ReadAt(headerBytes.data(), headerBytes.size(), 0) != headerBytes.size()) ThrowChanged(path);

        Measure(best, source, workers, hooks);
        // A colour pattern (Bayer, and the CMY family and ids unknown, which
        // may be patterns too) keeps its colours only from an even origin.
        const bool pattern = h.ColourId != 0 && h.SamplesPerPixel() == 1;
        best.Chosen = SelectFrames(best.Facts, partial ? 1 : 0, h.Width, h.Height, pattern, rules);
        if (best.Chosen.Kept.empty()) {
            best.Error = NoFramePasses(best);
            return best;
        }
        Write(best, source, capture, headerBytes, identity, workers, hooks, files);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const FileWriteError& error) {
        best.Error = error.Path() +
                     (error.Failed() == FileWriteError::Step::Create ? ": cannot create: " : ": cannot write: ") +
                     error.Reason();
    } catch (const std::exception& error) {
        best.Error = error.what();
    }
    if (!best.Ok()) best.BytesOut = 0;
    return best;
}

}  // namespace quorvale
