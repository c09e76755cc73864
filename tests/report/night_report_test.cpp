// The report of a night as an engine: what its measures find in captures
// made to hold bad seeing, a cloud and drift; the order of the cards; the
// page and the JSON the same with one thread or four; what a stop leaves;
// how little of a long capture it reads.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "../support/TestAids.h"
#include "NightFixtures.h"
#include "platform/FileSystem.h"
#include "report/NightReport.h"

namespace quorvale::testing {
namespace {

class RecordingHooks : public ReportHooks {
public:
    // Items to allow before GoOn says stop; -1: never stop.
    int stopAfter = -1;
    std::vector<std::string> notCaptures;
    std::int64_t lastDone = -1, lastTotal = -1;
    // Called after each item, with the count of items so far: a test's
    // change to the files between two items.
    std::function<void(int)> between;
    int items = 0;

    void Progress(std::int64_t done, std::int64_t total, std::string_view) override {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    }
    bool GoOn() override {
        ++items;
        if (between) between(items);
        return stopAfter < 0 || --stopAfter >= 0;
    }
    void NotACapture(const std::string& error) override { notCaptures.push_back(error); }
};

// ---- The drifting planet, in mono, colour and Bayer -------------------------

struct PlanetCase {
    std::string name;
    std::int32_t colorId;
    int depth;
};

class DriftingPlanetReport : public ::testing::TestWithParam<PlanetCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        planet.ColorId = GetParam().colorId;
        planet.Depth = GetParam().depth;
        ASSERT_TRUE(planet.Capture().Write(folder / "jupiter.ser"));
        night = ListNight({folder.Path()});
        ASSERT_EQ(night.size(), 1u);
        Workers workers(2);
        ASSERT_TRUE(MeasureNight(night, false, workers, hooks, [](CaptureReport&) {}));
    }

    TempFolder folder;
    DriftingPlanet planet;
    RecordingHooks hooks;
    std::vector<CaptureReport> night;
};

TEST_P(DriftingPlanetReport, SharpnessDipsWhereTheSeeingWasBad) {
    const CaptureReport& report = night[0];
    ASSERT_EQ(report.Samples.size(), 100u);
    double worstGood = 1e300, bestBlurred = 0;
    for (const FrameSample& s : report.Samples) {
        if (planet.Blurred(int(s.Frame)))
            bestBlurred = std::max(bestBlurred, s.Measures.Sharpness);
        else
            worstGood = std::min(worstGood, s.Measures.Sharpness);
    }
    EXPECT_LT(bestBlurred, worstGood);
    ASSERT_TRUE(report.Findings.BestFrame);
    EXPECT_FALSE(planet.Blurred(int(*report.Findings.BestFrame)));
}

TEST_P(DriftingPlanetReport, CloudNamesTheDimmedFramesAndNothingDrifts) {
    const CaptureReport& report = night[0];
    std::vector<std::int64_t> dimmed;
    for (int f = planet.DimFirst; f <= planet.DimLast; ++f) dimmed.push_back(f);
    EXPECT_EQ(report.Findings.CloudFrames, dimmed);
    EXPECT_EQ(report.Warnings, std::vector<Warning>{Warning::Cloud});
}

TEST_P(DriftingPlanetReport, CentreFollowsTheDriftWithinTwoPixels) {
    for (const FrameSample& s : night[0].Samples) {
        ASSERT_TRUE(s.Measures.X && s.Measures.Y) << s.Frame;
        EXPECT_NEAR(*s.Measures.X, planet.CentreX(int(s.Frame)), 2) << s.Frame;
        EXPECT_NEAR(*s.Measures.Y, planet.CentreY(int(s.Frame)), 2) << s.Frame;
    }
}

TEST_P(DriftingPlanetReport, TimesComeFromTheTimeStamps) {
    for (const FrameSample& s : night[0].Samples) {
        ASSERT_TRUE(s.TimeS);
        EXPECT_NEAR(*s.TimeS, double(s.Frame - 1) / 50, 1e-9);
    }
    EXPECT_EQ(hooks.lastDone, 99);
    EXPECT_EQ(hooks.lastTotal, 100);
}

INSTANTIATE_TEST_SUITE_P(Colours, DriftingPlanetReport,
                         ::testing::Values(PlanetCase{"mono_16_bits", 0, 16}, PlanetCase{"rgb_8_bits", 100, 8},
                                           PlanetCase{"bayer_rggb_12_bits", 8, 12}),
                         [](const auto& info) { return info.param.name; });

// ---- A folder of everything a night may hold ----------------------------------

class NightFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        ASSERT_TRUE(WriteNight(folder.Path()));
    }

    std::string Json(int threads) {
        Workers workers(threads);
        RecordingHooks hooks;
        const auto list = NightJson({folder.Path()}, workers, hooks);
        EXPECT_TRUE(list);
        EXPECT_EQ(hooks.notCaptures.size(), 1u);
        return list ? list->dump(2) : std::string();
    }

    TempFolder folder;
};

TEST_F(NightFolder, JsonListsEveryFileInStartOrderWithItsWarnings) {
    const auto list = nlohmann::json::parse(Json(2));
    ASSERT_EQ(list.size(), 6u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {kMarkupName, {"dropped-frames"}}, {"b-jupiter.ser", {}},        {"a-drifting.ser", {"drift"}},
        {"c-caf\xEF\xBF\xBD.ser", {}},     {"d-cut.ser", {"cut-short"}}, {"e-notes.ser", {"not-a-capture"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& item = list[i];
        EXPECT_EQ(item["file"], JoinPath(folder.Path(), expected[i].first)) << i;
        EXPECT_EQ(item["warnings"].get<std::vector<std::string>>(), expected[i].second) << item["file"];
    }

    // The keys of info, then the report's own.
    const auto ordered = nlohmann::ordered_json::parse(Json(1));
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered[0].items()) keys.push_back(key);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"samples", "best_frame", "warnings"}));
    EXPECT_EQ(keys.front(), "file");

    const auto& jupiter = list[1];
    ASSERT_EQ(jupiter["samples"].size(), 30u);
    const auto& sample = jupiter["samples"][29];
    EXPECT_EQ(sample["frame"], 30);
    EXPECT_DOUBLE_EQ(sample["time_s"].get<double>(), 0.58);
    EXPECT_NEAR(sample["x"].get<double>(), 160, 2);
    EXPECT_NEAR(sample["y"].get<double>(), 90, 2);
    EXPECT_TRUE(jupiter["best_frame"].is_number_integer());

    const auto& notes = list[5];
    EXPECT_FALSE(notes["ok"].get<bool>());
    EXPECT_NE(notes["error"].get<std::string>().find("e-notes.ser"), std::string::npos);
    EXPECT_TRUE(notes["samples"].empty());
    EXPECT_TRUE(notes["best_frame"].is_null());

    // Cut short inside frame 9: eight frames whole, no time stamps.
    const auto& cut = list[4];
    EXPECT_EQ(cut["samples"].size(), 8u);
    EXPECT_TRUE(cut["samples"][0]["time_s"].is_null());
}

TEST_F(NightFolder, PageAndJsonAreTheSameWithOneThreadOrFour) {
    const std::string one = folder / "one.html", four = folder / "four.html";
    for (const auto& [path, threads] : {std::pair{one, 1}, std::pair{four, 4}}) {
        Workers workers(threads);
        RecordingHooks hooks;
        ASSERT_TRUE(WriteNightPage({folder.Path()}, path, "quorvale-cli test", workers, hooks));
    }
    const std::string page = ReadWholeFile(one);
    EXPECT_EQ(page, ReadWholeFile(four));
    EXPECT_EQ(Json(1), Json(4));

    // Names stay text; every capture but the one that is none has its two
    // pictures.
    EXPECT_NE(page.find("<h2>&lt;b&gt;\"x\" &amp; 'y'.ser</h2>"), std::string::npos);
    EXPECT_EQ(page.find("<b>\""), std::string::npos);
    EXPECT_NE(page.find("<h2>c-caf\xEF\xBF\xBD.ser</h2>"), std::string::npos);
    std::size_t pictures = 0;
    for (std::size_t at = 0; (at = page.find("<img src=\"data:image/jpeg;base64,", at)) != std::string::npos; ++at)
        ++pictures;
    EXPECT_EQ(pictures, 10u);
}

TEST_F(NightFolder, AStopWritesNothingAndKeepsAnEarlierPage) {
    const std::string page = folder / "page.html";
    folder.Write("page.html", "earlier");
    for (const int threads : {1, 4}) {
        Workers workers(threads);
        RecordingHooks pageHooks, jsonHooks;
        pageHooks.stopAfter = 20;
        EXPECT_FALSE(WriteNightPage({folder.Path()}, page, "quorvale-cli test", workers, pageHooks));
        EXPECT_EQ(ReadWholeFile(page), "earlier");
        jsonHooks.stopAfter = 5;
        EXPECT_FALSE(NightJson({folder.Path()}, workers, jsonHooks));
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(std::string(kTempFilePrefix), 0), std::string::npos);
}

TEST_F(NightFolder, ACaptureGoneBeforeItsFramesAreReadIsNamedAndListed) {
    std::vector<CaptureReport> night = ListNight({folder.Path()});
    std::filesystem::remove(folder / "b-jupiter.ser");
    Workers workers(2);
    RecordingHooks hooks;
    std::vector<std::string> names;
    ASSERT_TRUE(MeasureNight(night, true, workers, hooks, [&](CaptureReport& r) {
        names.push_back(r.Name);
        if (r.Name == "b-jupiter.ser") {
            EXPECT_EQ(r.Warnings, std::vector<Warning>{Warning::NotACapture});
            EXPECT_TRUE(r.Samples.empty());
            EXPECT_TRUE(r.Pictures.empty());
        }
    }));
    EXPECT_EQ(names.size(), 6u);
    ASSERT_EQ(hooks.notCaptures.size(), 2u);
    EXPECT_NE(hooks.notCaptures[1].find("b-jupiter.ser"), std::string::npos);
}

// ---- A folder given twice ------------------------------------------------------------

struct TwiceCase {
    std::string name;
    std::string second;  // how the folder "night" is named again, from its parent
};

class FolderGivenTwice : public ::testing::TestWithParam<TwiceCase> {};

TEST_P(FolderGivenTwice, IsReportedOnceAsFirstNamed) {
    TempFolder parent;
    ASSERT_TRUE(parent.Valid());
    const std::string night = parent / "night";
    std::filesystem::create_directory(night);
    std::filesystem::create_directory_symlink(night, parent / "link");
    ASSERT_TRUE(StillPlanet(3).Write(night + "/a.ser"));
    const std::vector<std::string> folders{night, parent / GetParam().second};

    Workers workers(2);
    RecordingHooks jsonHooks, pageHooks;
    const auto list = NightJson(folders, workers, jsonHooks);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["file"], night + "/a.ser");

    ASSERT_TRUE(WriteNightPage(folders, parent / "page.html", "test", workers, pageHooks));
    const std::string page = ReadWholeFile(parent / "page.html");
    EXPECT_NE(page.find("<h1>Captures in night</h1>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Folder</dt><dd>" + night + "</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Captures</dt><dd>1</dd>"), std::string::npos);
    EXPECT_EQ(page.find("<p class=\"folder\">"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Spellings, FolderGivenTwice,
                         ::testing::Values(TwiceCase{"same", "night"}, TwiceCase{"with_a_dot", "./night"},
                                           TwiceCase{"through_its_parent", "night/../night"},
                                           TwiceCase{"a_link_to_it", "link"}),
                         [](const auto& info) { return info.param.name; });

// ---- Files that change while they are read ---------------------------------------

// The planet's centre in each sample.
std::vector<double> CentresX(const CaptureReport& report) {
    std::vector<double> x;
    for (const FrameSample& s : report.Samples) x.push_back(s.Measures.X.value_or(-1));
    return x;
}

class ChangingCapture : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }

    // The samples of the capture when `change` runs after its `after`-th
    // frame.
    std::vector<CaptureReport> Measured(int after, const std::function<void()>& change) {
        std::vector<CaptureReport> night = ListNight({folder.Path()});
        Workers workers(GetParam());
        RecordingHooks hooks;
        hooks.between = [&](int items) {
            if (items == after) change();
        };
        EXPECT_TRUE(MeasureNight(night, false, workers, hooks, [](CaptureReport&) {}));
        return night;
    }

    TempFolder folder;
};

// Replaced by another file between two frames: every frame after comes from
// the new file, with one thread or four, however far the workers were ahead
// on the old one.
TEST_P(ChangingCapture, AReplacedCaptureIsReadFromItsNewFile) {
    const auto planetAt = [](double x) {
        DriftingPlanet p;
        p.Frames = 30;
        p.Width = 120;
        p.Height = 80;
        p.Radius = 12;
        p.StartX = p.EndX = x;
        p.StartY = p.EndY = 40;
        p.BlurFirst = p.DimFirst = 100;
        return p.Capture();
    };
    ASSERT_TRUE(planetAt(40).Write(folder / "capture.ser"));
    ASSERT_TRUE(planetAt(80).Write(folder / "new.ser.part"));
    const std::vector<CaptureReport> night =
        Measured(10, [&] { std::filesystem::rename(folder / "new.ser.part", folder / "capture.ser"); });
    ASSERT_EQ(night.size(), 1u);
    const std::vector<double> x = CentresX(night[0]);
    ASSERT_EQ(x.size(), 30u);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], i < 10 ? 40 : 80, 1) << "frame " << i + 1;
}

// Cut short between two frames (inside frame 16 of 30): the frames no longer
// there are missing, never black frames behind a cloud.
TEST_P(ChangingCapture, ACaptureCutShortWhileItIsReadIsReportedCutShort) {
    DriftingPlanet planet;
    planet.Frames = 30;
    planet.BlurFirst = planet.DimFirst = 100;
    ASSERT_TRUE(planet.Capture().Write(folder / "capture.ser"));
    const auto frameBytes = std::uintmax_t(planet.Width) * std::uintmax_t(planet.Height) * 2;
    const std::uintmax_t cut = 178 + 15 * frameBytes + frameBytes / 2;
    const std::vector<CaptureReport> night =
        Measured(10, [&] { std::filesystem::resize_file(folder / "capture.ser", cut); });
    ASSERT_EQ(night.size(), 1u);
    const CaptureReport& report = night[0];
    ASSERT_TRUE(report.Info.Ok()) << report.Info.Error;
    EXPECT_EQ(report.Info.FramesPresent, 15);
    EXPECT_TRUE(report.Info.CutShort);
    EXPECT_EQ(report.Info.Size, std::int64_t(cut));
    EXPECT_EQ(report.Warnings, std::vector<Warning>{Warning::CutShort});
    ASSERT_EQ(report.Samples.size(), 15u);
    for (const FrameSample& s : report.Samples) EXPECT_GT(s.Measures.Brightness, 5) << s.Frame;
    // No whole trailer is left: no time stamps.
    EXPECT_FALSE(report.Info.Timestamps);
    for (const FrameSample& s : report.Samples) EXPECT_FALSE(s.TimeS) << s.Frame;
    EXPECT_TRUE(report.Findings.CloudFrames.empty());
    EXPECT_TRUE(report.Findings.BestFrame);
}

INSTANTIATE_TEST_SUITE_P(Threads, ChangingCapture, ::testing::Values(1, 4));

// ---- Time stamps of a damaged trailer ------------------------------------------

// Each sample's time as the JSON gives it: a number, or null.
std::vector<std::optional<double>> SampleTimesOf(const nlohmann::json& capture) {
    std::vector<std::optional<double>> times;
    for (const auto& sample : capture["samples"])
        times.push_back(sample["time_s"].is_null() ? std::nullopt : std::optional(sample["time_s"].get<double>()));
    return times;
}

TEST(NightReportTimes, AgreeWithInfoAndAreNullWhereTheyCannotBeHad) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The trailer's duration overflows: no time stamps, as `info` says.
    SerCaptureBuilder extremes = StillPlanet(2, kNightStart);
    extremes.Timestamps = {kMin, kMax};
    ASSERT_TRUE(extremes.Write(folder / "a-extremes.ser"));
    // Every interval and the duration fit, but frame 3 lies more than 2^63
    // ticks after frame 1.
    SerCaptureBuilder far = StillPlanet(5, kNightStart + 1);
    constexpr std::int64_t k62 = std::int64_t(1) << 62;
    far.Timestamps = {-k62, 0, k62 + k62 / 2, 0, -k62};
    ASSERT_TRUE(far.Write(folder / "b-far.ser"));

    Workers workers(2);
    RecordingHooks hooks;
    const auto list = NightJson({folder.Path()}, workers, hooks);
    ASSERT_TRUE(list);
    const auto json = nlohmann::json::parse(list->dump());
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["timestamps"], false);
    EXPECT_TRUE(json[0]["duration_s"].is_null());
    EXPECT_EQ(SampleTimesOf(json[0]), (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(json[1]["timestamps"], true);
    const double k62Seconds = double(k62) / 1e7;
    EXPECT_EQ(SampleTimesOf(json[1]),
              (std::vector<std::optional<double>>{0.0, std::round(k62Seconds * 1e4) / 1e4, std::nullopt,
                                                  std::round(k62Seconds * 1e4) / 1e4, 0.0}));
}

// ---- Values worked out by hand ---------------------------------------------------

// Two frames of 8 x 4 mono pixels whose 2 x 2 cells are 0 0 100 201 over
// 0 0 0 0: the brightness is 301 / 8 = 37.625; Otsu's levels 0 to 99 tie,
// the threshold is 49, so the weights 51 and 152 at cells 2 and 3 put the
// centre at cell 558 / 203 = 2.7488, pixel 2 x 2.7488 + 0.5 = 6.00, and at
// pixel 0.5 down; the sharpness is 161404 / 8 / 4 / 37.625² = 3.56296
// (frame_measures_test.cpp). Frame 2 comes 123456 ticks after frame 1.
TEST(NightJsonValues, AreTheMeasuresRoundedAsDocumented) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    SerCaptureBuilder capture;
    capture.Width = 8;
    capture.Height = 4;
    capture.StartUtc = kNightStart;
    std::vector<std::uint16_t> frame{0, 0, 0, 0, 100, 100, 201, 201, 0, 0, 0, 0, 100, 100, 201, 201};
    frame.resize(32, 0);
    capture.Frames = {frame, frame};
    capture.Timestamps = {kNightStart, kNightStart + 123456};
    ASSERT_TRUE(capture.Write(folder / "tiny.ser"));

    Workers workers(2);
    RecordingHooks hooks;
    const auto list = NightJson({folder.Path()}, workers, hooks);
    ASSERT_TRUE(list);
    const auto json = nlohmann::json::parse(list->dump());
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["samples"], nlohmann::json::parse(R"([
        {"frame": 1, "time_s": 0.0, "sharpness": 3.56296, "brightness": 37.625, "x": 6.0, "y": 0.5},
        {"frame": 2, "time_s": 0.0123, "sharpness": 3.56296, "brightness": 37.625, "x": 6.0, "y": 0.5}])"));
    EXPECT_EQ(json[0]["best_frame"], 1);
    EXPECT_EQ(json[0]["warnings"], nlohmann::json::array());
}

// ---- Cost ---------------------------------------------------------------------

TEST(NightReportCost, ALongCaptureIsReadOnlyAtItsSampledFrames) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    SerCaptureBuilder capture = StillPlanet(1);
    capture.Width = 320;
    capture.Height = 240;
    capture.Depth = 16;
    capture.Frames.clear();
    capture.FramesDeclared = 2000;
    const std::uint64_t frameBytes = 320 * 240 * 2;
    const std::string path = folder / "long.ser";
    folder.Write("long.ser", capture.Header());
    std::filesystem::resize_file(path, 178 + frameBytes * 2000);

    const auto before = BytesReadSoFar();
    ASSERT_TRUE(before);
    Workers workers(1);
    RecordingHooks hooks;
    ASSERT_TRUE(NightJson({folder.Path()}, workers, hooks));
    const long long read = *BytesReadSoFar() - *before;
    EXPECT_GE(read, 100 * (long long)frameBytes);
    EXPECT_LT(read, 101 * (long long)frameBytes);
}

// Opens of a file by anyone from now on, as the system's change
// notification queues them. It merges an event into the one before it when
// they are alike, so closes are watched too: an open that follows a close is
// never merged, and opens one after another are counted exactly.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool Valid() const { return fd_ >= 0 && watch_ >= 0; }

    // The opens since the last call.
    int Opens() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++opens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return opens;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

class NightReportOpens : public ::testing::TestWithParam<int> {};

// Twice for its facts (ReadSerInfo) and once for all its frames, with any
// number of threads, however many frames are sampled.
TEST_P(NightReportOpens, ACaptureIsOpenedOnceForAllItsFrames) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    Workers workers(GetParam());
    for (const int frames : {10, 40}) {
        SerCaptureBuilder capture = StillPlanet(frames, kNightStart);
        for (int f = 0; f < frames; ++f) capture.Timestamps.push_back(kNightStart + f * 200'000);
        ASSERT_TRUE(capture.Write(folder / "capture.ser"));
        OpenCounter counter(folder / "capture.ser");
        if (!counter.Valid()) GTEST_SKIP() << "no change notification here";
        RecordingHooks pageHooks, jsonHooks;
        ASSERT_TRUE(WriteNightPage({folder.Path()}, folder / "page.html", "test", workers, pageHooks));
        EXPECT_EQ(counter.Opens(), 3) << frames << " frames, the page";
        ASSERT_TRUE(NightJson({folder.Path()}, workers, jsonHooks));
        EXPECT_EQ(counter.Opens(), 3) << frames << " frames, the JSON";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, NightReportOpens, ::testing::Values(1, 4));

}  // namespace
}  // namespace quorvale::testing
