#pragma once
// Captures of a night made in the test: a banded planet that drifts across
// the field, with bad seeing and a cloud at known frames; the files a
// report must flag (cut short, dropped frames, drifting out, no capture at
// all) and names that must stay text on a page.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/PlanetScene.h"
#include "../support/SerCaptureBuilder.h"

namespace quorvale::testing {

// 2024-03-09 21:05:36 UTC in the header's 100-ns counts.
inline constexpr std::int64_t kNightStart = kSerTicksAtUnixEpoch + 1'710'018'336LL * kSerTicksPerSecond;

struct DriftingPlanet {
    int Width = 240, Height = 160;
    int Frames = 100;
    // The centre moves in a straight line from the first frame's to the
    // last frame's.
    double StartX = 70, StartY = 70, EndX = 160, EndY = 90;
    double Radius = 24;
    int BlurFirst = 40, BlurLast = 59;  // frames (from 1) seen through bad seeing
    int DimFirst = 70, DimLast = 79;    // frames behind a cloud
    int Depth = 16;
    std::int32_t ColorId = 0;

    double CentreX(int frame) const { return StartX + (EndX - StartX) * (frame - 1) / (Frames - 1); }
    double CentreY(int frame) const { return StartY + (EndY - StartY) * (frame - 1) / (Frames - 1); }
    bool Blurred(int frame) const { return frame >= BlurFirst && frame <= BlurLast; }
    bool Dimmed(int frame) const { return frame >= DimFirst && frame <= DimLast; }

    PlanetScene Scene(int frame) const {
        PlanetScene s;
        s.Width = Width;
        s.Height = Height;
        s.CentreX = CentreX(frame);
        s.CentreY = CentreY(frame);
        s.Radius = Radius;
        s.BlurSigma = Blurred(frame) ? 1.5 : 0;
        s.Gain = Dimmed(frame) ? 0.3 : 1;
        s.Noise = 1.5;
        s.Seed = unsigned(frame);
        return s;
    }

    // At 50 frames a second from kNightStart, with a time stamp per frame.
    SerCaptureBuilder Capture() const {
        SerCaptureBuilder c;
        c.ColorId = ColorId;
        c.Width = Width;
        c.Height = Height;
        c.Depth = Depth;
        c.Instrument = "ZWO ASI462MM";
        c.Telescope = "C9.25";
        c.Observer = "T. Tester";
        c.StartUtc = kNightStart;
        c.StartLocal = kNightStart + 3600 * kSerTicksPerSecond;
        for (int f = 1; f <= Frames; ++f) {
            std::vector<std::uint16_t> samples = SceneSamples(RenderScene(Scene(f)), Depth);
            if (c.ColorId == 100) {
                // Jupiter's colours: red and green over blue.
                std::vector<std::uint16_t> rgb;
                for (const std::uint16_t v : samples)
                    rgb.insert(rgb.end(), {v, std::uint16_t(v * 9 / 10), std::uint16_t(v * 7 / 10)});
                samples = std::move(rgb);
            }
            c.Frames.push_back(std::move(samples));
            c.Timestamps.push_back(kNightStart + std::int64_t(f - 1) * kSerTicksPerSecond / 50);
        }
        return c;
    }
};

// A small capture of `frames` frames of a still planet, without a trailer.
inline SerCaptureBuilder StillPlanet(int frames, std::int64_t startUtc = 0) {
    DriftingPlanet p;
    p.Width = 64;
    p.Height = 48;
    p.Radius = 10;
    p.StartX = p.EndX = 32;
    p.StartY = p.EndY = 24;
    p.Frames = frames;
    p.BlurFirst = p.DimFirst = frames + 1;
    p.Depth = 8;
    SerCaptureBuilder c = p.Capture();
    c.Timestamps.clear();
    c.StartUtc = startUtc;
    c.StartLocal = 0;
    return c;
}

// The name of the night's capture with dropped frames: markup and both
// quotes, which an attribute must keep as text.
inline constexpr const char* kMarkupName = "<b>\"x\" & 'y'.ser";

// A night's folder with everything a report must show: a planet with good
// seeing (and header texts of markup, control bytes, DEL, a byte that is not
// UTF-8 and U+FFFD); one drifting out of the field at the right; one with
// two frames dropped (and a name to escape); one whose name is not UTF-8;
// one cut short; a ".ser" file that is no capture. Returns false when a file
// could not be written.
inline bool WriteNight(const std::string& dir) {
    DriftingPlanet planet;
    planet.Frames = 30;
    planet.BlurFirst = planet.DimFirst = 100;
    SerCaptureBuilder jupiter = planet.Capture();
    jupiter.Observer = "T. \"Tester\" <i>\x01\x7F\xE9\xEF\xBF\xBD";
    jupiter.Telescope = "C9.25 & 'Edge'\t\xC2\x85";
    bool ok = jupiter.Write(dir + "/b-jupiter.ser");

    // Later, drifting out of the field at the right.
    DriftingPlanet out = planet;
    out.StartX = 120;
    out.EndX = 250;
    SerCaptureBuilder drifting = out.Capture();
    drifting.StartUtc += 600 * kSerTicksPerSecond;
    ok = ok && drifting.Write(dir + "/a-drifting.ser");

    // Earlier: two frames dropped after frame 5.
    SerCaptureBuilder dropped = StillPlanet(12, kNightStart - 600 * kSerTicksPerSecond);
    for (int f = 0; f < 12; ++f) dropped.Timestamps.push_back(kNightStart + (f + (f >= 5 ? 2 : 0)) * 200'000);
    ok = ok && dropped.Write(dir + "/" + kMarkupName);

    // No start time: after the others, in name order. The cut falls inside
    // frame 9.
    ok = ok && StillPlanet(3).Write(dir + "/c-caf\xE9.ser");
    const std::string cut = StillPlanet(10).Bytes();
    try {
        WriteWholeFile(dir + "/d-cut.ser", cut.substr(0, cut.size() - 48 * 64 - 7));
        WriteWholeFile(dir + "/e-notes.ser", "not a capture at all\n");
    } catch (const std::exception&) {
        return false;
    }
    return ok;
}

}  // namespace quorvale::testing
