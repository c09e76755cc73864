/*
 * Builds the one line of text told for a measured capture, from its report, the night's best
 * before it and the room on the disk. CaptureLine appends the parts in reading order and leaves
 * early with the error when the capture's facts could not be read. Nothing here keeps state
 * between calls: the caller holds the best and renews it once the line is made.
 */
#include "watch/NightLine.h"

#include <cmath>
#include <cstdio>

#include "report/HtmlText.h"

namespace quorvale {
namespace {

std::string Plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "3.10 GB": decimal units, as file managers show free space.
std::string RoomText(std::uint64_t bytes) {
    if (bytes >= 1'000'000'000) return FixedNumber(double(bytes) / 1e9, 2) + " GB";
    return FixedNumber(double(bytes) / 1e6, 1) + " MB";
}

}  // namespace

// Either test is enough. With 50 GB free of 400 GB the first fails, as 50 is not under 40, but a
// last capture of 12 GB gives 50 / 12 = 4, under five, so the room is low. With a size of 0, which
// must not divide, the tenth alone decides.
bool RoomIsLow(const DiskRoom& room) {
    const bool tenth = room.Free < room.Total / 10;
    const bool fewCaptures = room.LastSize > 0 && room.Free / std::uint64_t(room.LastSize) < 5;
    return tenth || fewCaptures;
}

std::optional<double> BestSharpness(const CaptureReport& report) {
    if (!report.Findings.BestFrame) return std::nullopt;
    // The result is also empty when the best frame is not among the samples.
    for (const FrameSample& s : report.Samples)
        if (s.Frame == *report.Findings.BestFrame) return s.Measures.Sharpness;
    return std::nullopt;
}

std::string LocalClockText(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) return "--:--:--";
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string CaptureLine(std::time_t handled, const CaptureReport& report, bool again,
                        const std::optional<NightBest>& best, const std::optional<DiskRoom>& room) {
    std::string line = LocalClockText(handled) + " ";
    const SerInfo& info = report.Info;
    // This return also skips the disk note, however low the room.
    if (!info.Ok()) return line + "ERROR: " + info.Error;

    line += report.Name + (again ? " (again): " : ": ");
    line += info.CutShort ? std::to_string(info.FramesPresent) + " of " +
                                Plural(info.Header.FrameCount, "frame", "frames") + " (cut short)"
                          : Plural(info.FramesPresent, "frame", "frames");
    if (const auto& t = info.Timestamps) {
        line += t->Fps ? ", " + FixedNumber(*t->Fps, 2) + " frames/s" : std::string(", frame rate unknown");
        line += t->DroppedGaps == 0 ? std::string(", no dropped frames")
                                    : ", " + Plural(t->DroppedGaps, "dropped-frame gap", "dropped-frame gaps");
    } else {
        line += ", no time stamps";
    }
    if (const auto sharpness = BestSharpness(report)) {
        line += ", sharpness " + SignificantNumber(*sharpness, 3);
        // An equal sharpness is told as the best too. Otherwise the share is rounded to a whole
        // percent: 0.0249 beside 0.0250 is 99.6, told as 100 %.
        if (!best || *sharpness >= best->Sharpness)
            line += " (the night's best)";
        else
            line += " (" + std::to_string(int(std::lround(100 * *sharpness / best->Sharpness))) + " % of the best, " +
                    best->Name + ")";
    } else {
        line += ", no frame to measure";
    }
    if (report.Warnings.empty()) {
        line += ", no warnings";
    } else {
        line += ", warnings:";
        for (std::size_t i = 0; i < report.Warnings.size(); ++i)
            line += std::string(i == 0 ? " " : ", ") + std::string(WarningCode(report.Warnings[i]));
    }
    if (room && RoomIsLow(*room)) {
        line += "; disk: ";
        if (room->LastSize > 0)
            line += "room for " + std::to_string(room->Free / std::uint64_t(room->LastSize)) + " more like it (" +
                    RoomText(room->Free) + " free)";
        else
            line += RoomText(room->Free) + " free";
    }
    return line;
}

}  // namespace quorvale
