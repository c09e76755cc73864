// The report as JSON (NightJson, NightReport.h): the object of `info --json`
// of each capture, with its samples, its sharpest frame and its warnings.
#include "report/NightReport.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "report/HtmlText.h"

namespace quorvale {
namespace {

// Rounded to `decimals` places, so that the numbers read well (the measures
// are not more exact): the quotient of two exact whole numbers is the double
// nearest the decimal, which the JSON writer prints as that decimal.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Rounded to `digits` significant digits.
double RoundedSignificant(double value, int digits) {
    const std::string text = SignificantNumber(value, digits);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

}  // namespace

std::optional<nlohmann::ordered_json> NightJson(const std::vector<std::string>& folders, Workers& workers,
                                                ReportHooks& hooks) {
    using Json = nlohmann::ordered_json;
    std::vector<CaptureReport> night = ListNight(DistinctFolders(folders));
    Json list = Json::array();
    const bool finished = MeasureNight(night, false, workers, hooks, [&](CaptureReport& report) {
        Json object = SerInfoJson(report.Info);
        Json samples = Json::array();
        for (const FrameSample& s : report.Samples) {
            const FrameMeasures& m = s.Measures;
            samples.push_back(Json{{"frame", s.Frame},
                                   {"time_s", s.TimeS ? Json(Rounded(*s.TimeS, 4)) : Json(nullptr)},
                                   {"sharpness", RoundedSignificant(m.Sharpness, 6)},
                                   {"brightness", Rounded(m.Brightness, 3)},
                                   {"x", m.X ? Json(Rounded(*m.X, 2)) : Json(nullptr)},
                                   {"y", m.Y ? Json(Rounded(*m.Y, 2)) : Json(nullptr)}});
        }
        object["samples"] = std::move(samples);
        object["best_frame"] = report.Findings.BestFrame ? Json(*report.Findings.BestFrame) : Json(nullptr);
        Json warnings = Json::array();
        for (const Warning w : report.Warnings) warnings.push_back(std::string(WarningCode(w)));
        object["warnings"] = std::move(warnings);
        list.push_back(std::move(object));
    });
    if (!finished) return std::nullopt;
    return list;
}

}  // namespace quorvale
