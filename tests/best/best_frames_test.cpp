// The best frames of captures made through a known seeing: the ranking
// follows the seeing, nothing torn, cut or clouded is kept, each kept
// frame's window holds the capture's own samples byte for byte with the
// planet in its middle, and the new file is the capture's header, those
// windows and their time stamps. The capture itself is never changed.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/FailingFileOps.h"
#include "../support/FileBytes.h"
#include "../support/RankCorrelation.h"
#include "../support/SeeingCapture.h"
#include "../support/TempFolder.h"
#include "best/BestFrames.h"
#include "ser/SerWriter.h"

namespace quorvale {
namespace {

using testing::Damage;
using testing::RankCorrelation;
using testing::ReadWholeFile;
using testing::SeeingCapture;
using testing::TempFolder;

// Answers the output folder with a fixed path and checks each progress report as it arrives. The
// last reported values stay public so that a test can read them after the run. One object serves
// one run: a second run starting again at 0 would fail the check once the count has moved.
class FolderHooks : public BestHooks {
public:
    explicit FolderHooks(std::string folder) : folder_(std::move(folder)) {}
    void Progress(std::int64_t done, std::int64_t total) override {
        // Reports must rise strictly, so 0, 5, 12 passes and 5, 5 fails. Zero may repeat, but only
        // until the first frame is counted.
        EXPECT_TRUE(done == 0 ? progress_ == 0 : done > progress_) << done;
        // The end is not to be reported as progress: with 61 frames, 60 is the highest value
        // accepted.
        EXPECT_LT(done, total);
        progress_ = done;
        total_ = total;
    }
    std::string OutputFolder() override {
        // An empty std::function throws when called, hence the test first. The hook runs at the
        // moment the folder is asked for, which lets a test step in between the reading of the
        // capture and the writing of the new file.
        if (BeforeWriting) BeforeWriting();
        return folder_;
    }
    std::function<void()> BeforeWriting;
    std::int64_t progress_ = 0, total_ = 0;

private:
    std::string folder_;
};

// 61 frames through seeing from 0.4 to 3.4 pixels, the planet wandering by
// 20 pixels; frames 3, 17, 30 and 44 torn (two of them in the best seeing),
// 9, 25 and 50 with the planet half outside, 12 and 40 behind a cloud.
constexpr int kFrames = 61;
// The lists share no frame, because the layout test expects exactly one reason for each damaged
// frame.
const std::vector<std::size_t> kTorn = {3, 17, 30, 44}, kHalfOut = {9, 25, 50}, kClouded = {12, 40};

SeeingCapture Night(int depth, std::int32_t colorId = 0, bool bigEndian = false) {
    SeeingCapture capture;
    capture.Depth = depth;
    capture.ColorId = colorId;
    capture.BigEndian = bigEndian;
    // This fills the frame list, so it has to come before the loops that index into it.
    capture.Frames = testing::VaryingSeeing(kFrames, capture.Width, capture.Height, 20);
    for (const std::size_t n : kTorn) {
        // Odd frames get a shifted band and even ones repeated rows, so 3 and 17 show the one kind
        // of damage, 30 and 44 the other.
        capture.Frames[n].Damaged = n % 2 ? Damage::ShiftedBand : Damage::RepeatedRows;
        // Y is the planet's centre, so the damage starts three rows below it, on the disc and not
        // in the empty sky: a Y of 80.6 gives row 83.
        capture.Frames[n].DamageRow = int(capture.Frames[n].Y) + 3;
    }
    // 0.3 is sharper than the best seeing of the night, 0.4, so a ranking by sharpness alone would
    // put these two torn frames first.
    capture.Frames[17].Sigma = capture.Frames[30].Sigma = 0.3;
    // The frame is 200 pixels wide and the planet 48. Centred at 195 it reaches past the right
    // edge, centred at 6 past the left one, so both sides are covered.
    for (const std::size_t n : kHalfOut) capture.Frames[n].X = n == 25 ? 195 : 6;
    for (const std::size_t n : kClouded) capture.Frames[n].Gain = 0.3;
    return capture;
}

bool Among(const std::vector<std::size_t>& frames, std::int64_t frame) {
    return std::find(frames.begin(), frames.end(), std::size_t(frame)) != frames.end();
}

// One way of storing samples. The name becomes the end of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct LayoutCase {
    std::string name;
    int depth;
    std::int32_t colorId;
    bool bigEndian;
};

class BestOfANight : public ::testing::TestWithParam<LayoutCase> {
protected:
    // A failed ASSERT here keeps the test body from running on a capture that was not written.
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        const LayoutCase& c = GetParam();
        capture = Night(c.depth, c.colorId, c.bigEndian);
        path = folder / "Jupiter.ser";
        ASSERT_TRUE(capture.Builder().Write(path));
        // Read before the run, so that the comparison at the end of the test can show any change
        // to the capture.
        source = ReadWholeFile(path);
    }
    TempFolder folder;
    SeeingCapture capture;
    std::string path, source;
};

TEST_P(BestOfANight, KeepsTheSharpSoundFramesAsTheyAreStored) {
    // In a folder of its own the new file can keep the capture's name; beside the capture it would
    // get a number.
    std::filesystem::create_directory(folder / "best");
    FolderHooks hooks(folder / "best");
    Workers workers(4);
    SelectionRules rules;  // the best quarter, a window found, in time order
    const BestCapture best = MakeBest(path, rules, workers, hooks);
    ASSERT_TRUE(best.Ok()) << best.Error;
    EXPECT_EQ(best.Output, folder / "best/Jupiter.ser");
    EXPECT_EQ(hooks.total_, kFrames);
    EXPECT_EQ(best.FramesPresent, kFrames);
    ASSERT_EQ(best.Chosen.Verdicts.size(), std::size_t(kFrames));
    const std::vector<std::int64_t>& kept = best.Chosen.Kept;
    EXPECT_EQ(kept.size(), 16u);  // a quarter of 61, rounded up
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));

    // Every damaged frame rejected for what it is; the sharpness follows
    // the seeing over the sound ones.
    std::vector<double> scores, sharpness;
    for (std::int64_t n = 0; n < kFrames; ++n) {
        const FrameReason reason = best.Chosen.Verdicts[std::size_t(n)].Reason;
        if (Among(kTorn, n))
            EXPECT_EQ(reason, FrameReason::Torn) << n;
        else if (Among(kHalfOut, n))
            EXPECT_EQ(reason, FrameReason::Edge) << n;
        else if (Among(kClouded, n))
            EXPECT_EQ(reason, FrameReason::Cloud) << n;
        else
            EXPECT_TRUE(reason == FrameReason::Kept || reason == FrameReason::Rank) << n;
        if (reason == FrameReason::Kept || reason == FrameReason::Rank) {
            scores.push_back(best.Facts[std::size_t(n)].Score);
            // Sigma is the blur, so its sign is turned to make sharper frames larger: -0.4 ranks
            // above -3.4, as its score should.
            sharpness.push_back(-capture.Frames[std::size_t(n)].Sigma);
        }
    }
    // Only the order of the scores matters here, not their scale, and 0.9 leaves room for
    // neighbours in nearly equal seeing to change places.
    EXPECT_GE(RankCorrelation(scores, sharpness), 0.9);

    // The header, each window's samples as the capture stores them, the
    // planet in the window's middle, the kept frames' time stamps.
    const std::string written = ReadWholeFile(best.Output);
    const int w = best.Chosen.Width, h = best.Chosen.Height;
    // Depths above 8 take two bytes a sample, 12 bits included, and colour ids from 100 up have
    // three samples a pixel. 16-bit BGR is thus 6 bytes a pixel, 8-bit Bayer 1.
    const std::size_t pixel = (capture.Depth > 8 ? 2 : 1) * (capture.ColorId >= 100 ? 3 : 1);
    const std::size_t frameBytes = std::size_t(w * h) * pixel;
    // 178 bytes of header, then the frames, then 8 bytes of time stamp for each. This has to hold
    // before the offsets below are used, since substr and compare throw when they start past the
    // end.
    ASSERT_EQ(written.size(), 178 + kept.size() * (frameBytes + 8));
    // The span only points into the string, which must outlive it.
    const auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    EXPECT_EQ(written.substr(0, 178), DerivedSerHeader(bytes(source), w, h, std::int32_t(kept.size())));
    const std::size_t sourceRow = std::size_t(capture.Width) * pixel;
    const std::size_t sourceFrame = sourceRow * std::size_t(capture.Height);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const FrameVerdict& v = best.Chosen.Verdicts[std::size_t(kept[k])];
        EXPECT_EQ(v.Order, std::int32_t(k));
        // A Bayer pattern repeats every two pixels. A window starting on an odd column or row
        // would begin with another colour than the header's colour id says.
        if (capture.ColorId != 0 && capture.ColorId < 100) {
            EXPECT_EQ(v.CropX % 2, 0);
            EXPECT_EQ(v.CropY % 2, 0);
        }
        const testing::SeeingFrame& f = capture.Frames[std::size_t(kept[k])];
        // The middle of w pixels lies at (w - 1) / 2: a window from 60 that is 80 wide is centred
        // on 99.5.
        EXPECT_LE(std::abs(v.CropX + (w - 1) / 2.0 - f.X), 2.0) << kept[k];
        EXPECT_LE(std::abs(v.CropY + (h - 1) / 2.0 - f.Y), 2.0) << kept[k];
        for (int y = 0; y < h; ++y) {
            // Header, earlier frames, rows above, pixels to the left. In 8-bit mono, frame 2 with
            // its window at column 10, row 5 starts at 178 + 64000 + 1000 + 10 = 65188.
            const std::size_t from = 178 + std::size_t(kept[k]) * sourceFrame + std::size_t(v.CropY + y) * sourceRow +
                                     std::size_t(v.CropX) * pixel;
            const std::size_t to = 178 + k * frameBytes + std::size_t(y) * std::size_t(w) * pixel;
            // Raw bytes are compared, so a swapped byte order would fail too. The ASSERT stops at
            // the first wrong row instead of reporting thousands.
            ASSERT_EQ(written.compare(to, std::size_t(w) * pixel, source, from, std::size_t(w) * pixel), 0)
                << "frame " << kept[k] << ", row " << y;
        }
    }
    const std::size_t trailer = 178 + kept.size() * frameBytes;
    // The stamps follow the last frame, at 178 + 61 * 32000 = 1952178 in 8-bit mono. They are
    // indexed by the capture's frame number there, and by the place among the kept frames in the
    // new file.
    const std::size_t sourceTrailer = 178 + std::size_t(kFrames) * sourceFrame;
    for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_EQ(written.substr(trailer + 8 * k, 8), source.substr(sourceTrailer + 8 * std::size_t(kept[k]), 8));
    // 1.5 times the planet's 48 pixels, a little less its dark limb, and
    // more its blur.
    EXPECT_GE(w, 64);
    EXPECT_LE(w, 90);
    EXPECT_EQ(ReadWholeFile(path), source);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BestOfANight,
    ::testing::Values(LayoutCase{"mono_8bit", 8, 0, false}, LayoutCase{"mono_16bit_little_endian", 16, 0, false},
                      LayoutCase{"mono_12bit_big_endian", 12, 0, true}, LayoutCase{"bayer_grbg_8bit", 8, 9, false},
                      LayoutCase{"bayer_rggb_16bit", 16, 8, false}, LayoutCase{"rgb_8bit", 8, 100, false},
                      LayoutCase{"bgr_16bit_big_endian", 16, 101, true}),
    [](const auto& info) { return info.param.name; });

class BestOfOneCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        capture = Night(8);
        path = folder / "Saturn.ser";
        ASSERT_TRUE(capture.Builder().Write(path));
    }
    // Each call makes fresh hooks, as the progress check needs, and writes into the capture's own
    // folder. A test may pass file operations that fail.
    BestCapture Best(const SelectionRules& rules, Workers& workers, FileOps& files = SystemFileOps()) {
        FolderHooks hooks(folder.Path());
        return MakeBest(path, rules, workers, hooks, files);
    }
    TempFolder folder;
    SeeingCapture capture;
    std::string path;
};

TEST_F(BestOfOneCapture, TheSameFileWithAnyNumberOfThreadsAndNeverOverAnother) {
    Workers one(1), four(4);
    // The first run is complete before the second starts, which is why the numbers in the two
    // names are certain.
    const BestCapture a = Best({}, one), b = Best({}, four);
    ASSERT_TRUE(a.Ok() && b.Ok()) << a.Error << b.Error;
    // The capture's folder itself: its own name is taken, by the capture.
    EXPECT_EQ(a.Output, folder / "Saturn[1].ser");
    EXPECT_EQ(b.Output, folder / "Saturn[2].ser");
    const std::string first = ReadWholeFile(a.Output);
    EXPECT_EQ(ReadWholeFile(b.Output), first);
    EXPECT_EQ(a.BytesOut, first.size());
    EXPECT_EQ(a.BytesIn, std::int64_t(capture.Builder().Bytes().size()));
    EXPECT_EQ(ReadWholeFile(path), capture.Builder().Bytes());
}

TEST_F(BestOfOneCapture, InQualityOrderTheSharpestComesFirst) {
    Workers workers(2);
    SelectionRules rules;
    rules.Order = FrameOrder::Quality;
    rules.Keep.Count = 10;
    rules.Window = {WindowRule::Kind::Full, 0, 0};
    const BestCapture best = Best(rules, workers);
    ASSERT_TRUE(best.Ok()) << best.Error;
    ASSERT_EQ(best.Chosen.Kept.size(), 10u);
    // Equal scores may stand side by side, so the check is for no rise and not for a strict fall.
    for (std::size_t k = 1; k < best.Chosen.Kept.size(); ++k)
        EXPECT_GE(best.Facts[std::size_t(best.Chosen.Kept[k - 1])].Score,
                  best.Facts[std::size_t(best.Chosen.Kept[k])].Score);
    // Whole frames: the file is the capture's frames in that order.
    const std::string source = capture.Builder().Bytes(), written = ReadWholeFile(best.Output);
    // One byte a pixel in this 8-bit mono capture, 32000 bytes a frame.
    const std::size_t frame = 200 * 160;
    ASSERT_EQ(written.size(), 178 + 10 * (frame + 8));
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(written.substr(178 + k * frame, frame),
                  source.substr(178 + std::size_t(best.Chosen.Kept[k]) * frame, frame));
}

TEST_F(BestOfOneCapture, ACaptureThatChangesWhileItIsReadGetsNoFile) {
    Workers workers(1);
    FolderHooks hooks(folder.Path());
    // The temporary stream closes at the end of the statement, so the four extra bytes are in the
    // file before the folder is returned.
    hooks.BeforeWriting = [&] { std::ofstream(path, std::ios::app) << "more"; };
    const BestCapture best = MakeBest(path, {}, workers, hooks);
    EXPECT_EQ(best.Error, path + ": the file changed while it was read; nothing written");
    EXPECT_EQ(best.Output, "");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Saturn.ser"});
}

TEST_F(BestOfOneCapture, AFullDiskNamesTheFileAndLeavesNothing) {
    Workers workers(1);
    testing::FailingFileOps full;
    // More than the 178 bytes of the header, so the disk fills up after writing has begun, and
    // there is a partial file to clear away.
    full.failWriteAfterBytes = 1000;
    const BestCapture best = Best({}, workers, full);
    EXPECT_EQ(best.Error, folder / "Saturn.ser" + ": cannot write: No space left on device");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Saturn.ser"});
}

TEST(BestFrames, FilesThatGiveNoFramesSayWhy) {
    TempFolder folder;
    Workers workers(1);
    // Every call writes to the one folder, so the listing at the end of the test covers all of
    // these runs.
    const auto best = [&](const std::string& name) {
        FolderHooks hooks(folder.Path());
        return MakeBest(folder / name, {}, workers, hooks);
    };

    folder.Write("notes.ser", "text");
    EXPECT_EQ(best("notes.ser").Error,
              folder / "notes.ser" + ": not a SER file (it does not start with \"LUCAM-RECORDER\")");

    SeeingCapture night = Night(8);
    const std::string whole = night.Builder().Bytes();
    // A complete header and 100 bytes of the first frame, which needs 32000.
    folder.Write("header.ser", whole.substr(0, 178 + 100));
    EXPECT_EQ(best("header.ser").Error,
              folder / "header.ser" +
                  ": no whole frame in the file (it declares 61 frames of 32000 bytes and holds 278 bytes)");

    // More frames of one pixel than best takes: refused before any is read.
    testing::SerCaptureBuilder tiny;
    tiny.Width = tiny.Height = 1;
    tiny.FramesDeclared = std::int32_t(kMaxBestFrames + 1);
    ASSERT_TRUE(tiny.Write(folder / "tiny.ser"));
    // At one byte a frame, growing the file to 178 + 4194305 bytes gives it every frame it
    // declares without writing them one by one.
    std::filesystem::resize_file(folder / "tiny.ser", 178 + std::uintmax_t(kMaxBestFrames) + 1);
    EXPECT_EQ(best("tiny.ser").Error,
              folder / "tiny.ser" + ": 4194305 frames, more than best takes from one capture (4194304)");

    // Every frame at the edge, or behind a cloud.
    night.Frames.resize(6);
    for (testing::SeeingFrame& f : night.Frames) f.X = 5;
    // These two are at the edge as well, yet the expected counts have them as cloud.
    night.Frames[4].Gain = night.Frames[5].Gain = 0.1;
    // Back to the middle of the 200 columns, so that this frame is refused for its damage and not
    // for its place. Frame 3 still carries its damage from Night but stays at the edge, and is
    // counted there.
    night.Frames[0].X = 100;
    night.Frames[0].Damaged = Damage::ShiftedBand;
    night.Frames[0].DamageRow = int(night.Frames[0].Y) + 3;
    ASSERT_TRUE(night.Builder().Write(folder / "edge.ser"));
    const BestCapture edge = best("edge.ser");
    EXPECT_EQ(edge.Error, folder / "edge.ser" + ": no frame passes the checks (2 cloud, 1 torn, 3 edge)");
    // The verdicts are filled in even when the run ends in an error.
    EXPECT_EQ(edge.Chosen.Verdicts.size(), 6u);

    // Cut short in the middle of frame 4: three frames, and one in part.
    night = Night(8);
    night.Timestamps = false;
    folder.Write("cut.ser", night.Builder().Bytes().substr(0, 178 + 3 * 32000 + 500));
    const BestCapture cut = best("cut.ser");
    ASSERT_TRUE(cut.Ok()) << cut.Error;
    EXPECT_EQ(cut.FramesPresent, 3);
    // Three whole frames and the partial one get a verdict; the other 57 that the header declares
    // get none.
    ASSERT_EQ(cut.Chosen.Verdicts.size(), 4u);
    EXPECT_EQ(cut.Chosen.Verdicts[3].Reason, FrameReason::CutShort);
    // A quarter of three frames is 0.75, rounded up to one.
    EXPECT_EQ(cut.Chosen.Kept.size(), 1u);
    // Only the cut capture has a new file beside it; the refused ones left nothing.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"cut.ser", "cut[1].ser", "edge.ser", "header.ser", "notes.ser", "tiny.ser"}));
}

}  // namespace
}  // namespace quorvale
