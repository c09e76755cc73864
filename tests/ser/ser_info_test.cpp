// The facts of a capture: the time stamps' numbers, header times as text,
// and the JSON object with its fixed keys.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/SerFiles.h"
#include "../support/TempFolder.h"
#include "../support/TestAids.h"
#include "ser/SerInfo.h"

namespace quorvale {
namespace {

using testing::SerBytes;
using testing::SerHeaderFields;
using testing::TempFolder;
using testing::TestName;
using testing::TrailerBytes;
using testing::WriteWholeFile;

constexpr std::int64_t kSecond = 10'000'000;
// 2024-03-09T21:05:36.123 in 100-ns counts since 0001-01-01.
constexpr std::int64_t kMarch9 = 638456151361230000;

// A 2 x 2 8-bit capture of one frame per stamp, with its trailer.
std::string CaptureWithStamps(const std::vector<std::int64_t>& stamps) {
    return SerBytes({2, 2, 8, 0, 0, std::int32_t(stamps.size())}, std::string(stamps.size() * 4, '\0')) +
           TrailerBytes(stamps);
}

// Stamps from `first`, one interval after another.
std::vector<std::int64_t> Stamps(std::int64_t first, const std::vector<std::int64_t>& intervals) {
    std::vector<std::int64_t> stamps{first};
    for (const std::int64_t i : intervals) stamps.push_back(stamps.back() + i);
    return stamps;
}

struct StampCase {
    const char* name;
    std::vector<std::int64_t> stamps;
    double duration;
    std::optional<double> fps;
    std::int64_t gaps;
    double longest;
    std::int64_t backwards;
};

class TimestampFacts : public ::testing::TestWithParam<StampCase> {
protected:
    TempFolder folder;
};

TEST_P(TimestampFacts, FromTheTrailer) {
    const StampCase& c = GetParam();
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.Path("capture.ser");
    WriteWholeFile(path, CaptureWithStamps(c.stamps));
    const auto facts = ReadTimestampFacts(SerCapture(path));
    ASSERT_TRUE(facts);
    EXPECT_DOUBLE_EQ(facts->DurationS, c.duration);
    ASSERT_EQ(facts->Fps.has_value(), c.fps.has_value());
    if (c.fps) EXPECT_DOUBLE_EQ(*facts->Fps, *c.fps);
    EXPECT_EQ(facts->DroppedGaps, c.gaps);
    EXPECT_DOUBLE_EQ(facts->LongestGapS, c.longest);
    EXPECT_EQ(facts->Backwards, c.backwards);
}

const std::int64_t kTenth = kSecond / 10;

INSTANTIATE_TEST_SUITE_P(
    Trailers, TimestampFacts,
    ::testing::Values(
        StampCase{"steady", Stamps(kMarch9, {kTenth, kTenth, kTenth, kTenth}), 0.4, 10.0, 0, 0.0, 0},
        // Two gaps, one of two frames and one of three; the median stays 0.1 s.
        StampCase{"two-dropped", Stamps(kMarch9, {kTenth, kTenth, 3 * kTenth, kTenth, kTenth, 4 * kTenth, kTenth}), 1.2,
                  7 / 1.2, 2, 0.4, 0},
        // 1.5 x the median is not yet a gap.
        StampCase{"just-under-a-gap", Stamps(kMarch9, {2, 2, 3, 2}), 9e-7, 4 / 9e-7, 0, 0.0, 0},
        // An even count of intervals: the median is the mean of the middle two
        // (2 and 4: 3), so 5 is a gap and 4 is not.
        StampCase{"even-median", Stamps(kMarch9, {2, 4, 5, 2}), 1.3e-6, 4 / 1.3e-6, 1, 5e-7, 0},
        // A clock set back by a second in the middle.
        StampCase{"backwards", Stamps(kMarch9, {kTenth, -kSecond, kTenth, kTenth}), -0.7, std::nullopt, 0, 0.0, 1},
        // The longest gap comes first: 0.4 s, then 0.3 s.
        StampCase{"longest-gap-first", Stamps(kMarch9, {kTenth, 4 * kTenth, kTenth, 3 * kTenth, kTenth}), 1.0, 5.0, 2,
                  0.4, 0},
        StampCase{"one-frame", {kMarch9}, 0.0, std::nullopt, 0, 0.0, 0},
        StampCase{"all-equal", {kMarch9, kMarch9, kMarch9}, 0.0, std::nullopt, 0, 0.0, 0},
        // Stamps far apart and below 0: the median still comes out right.
        StampCase{"negative-and-huge", Stamps(-4 * kSecond, {kSecond, kSecond, 1000 * kSecond, kSecond}), 1003.0,
                  4 / 1003.0, 1, 1000.0, 0}),
    [](const auto& info) { return TestName(info.param.name); });

// A trailer whose duration or an interval of it does not fit in 64 bits
// (29,227 years) is damaged: no numbers of it are given, as without one.
struct DamagedCase {
    const char* name;
    std::vector<std::int64_t> stamps;
};

class DamagedTrailer : public ::testing::TestWithParam<DamagedCase> {
protected:
    TempFolder folder;
};

TEST_P(DamagedTrailer, GivesNoTimeStamps) {
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.Path("capture.ser");
    WriteWholeFile(path, CaptureWithStamps(GetParam().stamps));
    EXPECT_FALSE(ReadTimestampFacts(SerCapture(path)));
    const nlohmann::ordered_json j = SerInfoJson(ReadSerInfo(path));
    EXPECT_EQ(j["timestamps"], false);
    for (const char* key : {"duration_s", "fps", "dropped_gaps", "longest_gap_s", "backwards"})
        EXPECT_TRUE(j[key].is_null()) << key;
}

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(Trailers, DamagedTrailer,
                         ::testing::Values(DamagedCase{"lowest-then-highest", {kMin, kMax}},
                                           DamagedCase{"highest-then-lowest", {kMax, kMin}},
                                           DamagedCase{"minus-one-then-highest", {-1, kMax}},
                                           // The ends are close; one interval between them overflows.
                                           DamagedCase{"wild-stamp-inside", {kMarch9, kMin, kMarch9 + kSecond}},
                                           DamagedCase{"wild-stamp-inside-upwards", {-kSecond, kMax, kSecond}}),
                         [](const auto& info) { return TestName(info.param.name); });

class SerInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_F(SerInfoTest, JsonHasExactlyItsKeysInOrder) {
    SerHeaderFields f{4, 2, 16, 9, 1, 3};
    f.observer = "Jo\xE9l";  // Latin-1, not UTF-8
    f.instrument = "Cam\x1B[2J";
    f.startLocal = kMarch9;
    const std::string path = folder.Path("caf\xE9.ser");
    WriteWholeFile(path, SerBytes(f, std::string(3 * 16, '\0')));

    const nlohmann::ordered_json j = SerInfoJson(ReadSerInfo(path));
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"file",           "ok",
                                              "error",          "size",
                                              "colour",         "width",
                                              "height",         "depth",
                                              "big_endian",     "frames_declared",
                                              "frames_present", "cut_short",
                                              "observer",       "instrument",
                                              "telescope",      "start_local",
                                              "start_utc",      "timestamps",
                                              "duration_s",     "fps",
                                              "dropped_gaps",   "longest_gap_s",
                                              "backwards"}));
    // Dumps with the strict handler: every text is valid UTF-8.
    const nlohmann::json back = nlohmann::json::parse(j.dump());
    EXPECT_EQ(back["file"], folder.Path("caf\xEF\xBF\xBD.ser"));
    EXPECT_EQ(back["observer"], "Jo\xEF\xBF\xBDl");
    EXPECT_EQ(back["instrument"], "Cam\x1B[2J");
    EXPECT_EQ(back["ok"], true);
    EXPECT_TRUE(back["error"].is_null());
    EXPECT_EQ(back["size"], 178 + 48);
    EXPECT_EQ(back["colour"], "bayer-grbg");
    EXPECT_EQ(back["big_endian"], true);
    EXPECT_EQ(back["frames_present"], 3);
    EXPECT_EQ(back["cut_short"], false);
    EXPECT_EQ(back["start_local"], "2024-03-09T21:05:36.123");
    EXPECT_TRUE(back["start_utc"].is_null());
    EXPECT_EQ(back["timestamps"], false);
    for (const char* key : {"duration_s", "fps", "dropped_gaps", "longest_gap_s", "backwards"})
        EXPECT_TRUE(back[key].is_null()) << key;
}

// Every key's value for a capture with all its facts: 5 frames of 4 x 2
// 12-bit Bayer GBRG pixels (16 bytes each) and a trailer of 40 bytes, 298 in
// all; stamps 0, 0.1, 0.2, 0.4 and 0.5 s: intervals 0.1 0.1 0.2 0.1, whose
// median is 0.1, so one gap (0.2 s) and 4 / 0.5 = 8 frames a second.
TEST_F(SerInfoTest, JsonHoldsEveryFactOfACaptureWithTimeStamps) {
    SerHeaderFields f{4, 2, 12, 10, 0, 5};
    f.observer = "A. Observer";
    f.instrument = "ZWO ASI224MC";
    f.telescope = "C11";
    f.startLocal = kMarch9 + 3600 * kSecond;
    f.startUtc = kMarch9;
    const std::string path = folder.Path("gbrg.ser");
    WriteWholeFile(path, SerBytes(f, std::string(5 * 16, '\0')) +
                             TrailerBytes(Stamps(kMarch9, {kTenth, kTenth, 2 * kTenth, kTenth})));
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({
        "file": "", "ok": true, "error": null, "size": 298, "colour": "bayer-gbrg", "width": 4, "height": 2,
        "depth": 12, "big_endian": false, "frames_declared": 5, "frames_present": 5, "cut_short": false,
        "observer": "A. Observer", "instrument": "ZWO ASI224MC", "telescope": "C11",
        "start_local": "2024-03-09T22:05:36.123", "start_utc": "2024-03-09T21:05:36.123Z", "timestamps": true,
        "duration_s": 0.5, "fps": 8.0, "dropped_gaps": 1, "longest_gap_s": 0.2, "backwards": 0})");
    expected["file"] = path;
    EXPECT_EQ(SerInfoJson(ReadSerInfo(path)), expected);
}

TEST_F(SerInfoTest, WhatIsNoCaptureKeepsOnlyItsNameSizeAndReason) {
    const std::string java = folder.Path("java.ser");
    WriteWholeFile(java, std::string("\xAC\xED\x00\x05sr", 6));
    const SerInfo info = ReadSerInfo(java);
    EXPECT_FALSE(info.Ok());
    EXPECT_EQ(info.Error, java + ": not a SER file (it does not start with \"LUCAM-RECORDER\")");
    const nlohmann::ordered_json j = SerInfoJson(info);
    EXPECT_EQ(j["size"], 6);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j.size(), 23u);
    for (const auto& item : j.items())
        if (item.key() != "file" && item.key() != "ok" && item.key() != "error" && item.key() != "size")
            EXPECT_TRUE(item.value().is_null()) << item.key();

    const SerInfo missing = ReadSerInfo(folder.Path("missing.ser"));
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error.find("No such file or directory"), std::string::npos) << missing.Error;
    EXPECT_TRUE(SerInfoJson(missing)["size"].is_null());
}

}  // namespace
}  // namespace quorvale
