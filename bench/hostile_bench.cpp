// Hostile files against the readers: each file of tests/support/HostileFiles.h
// (a few hundred bytes that declare huge images, claim gigabyte chunks or use
// layouts one decoding path refuses) goes through every path that reads it:
// the index's size read and the full decode for images, the gray and the
// colour preview for SER files.
//
// Each path runs in a forked child, so every measurement starts from the same
// small process and a runaway case cannot disturb the next: elapsed time is
// the child's wall time, peak memory its maximum resident set (getrusage of
// the child, which includes the few megabytes the program itself occupies;
// the "baseline" line shows that part). A child still running after the time
// limit is stopped and reported as such.
//
// Goal: every file accepted or refused in under 50 ms and 64 MB; one that
// the JPEG decode budget refuses has used that budget up first, about half a
// second, and its goal is a second and 256 MB.
//
// Usage: hostile_bench [time limit in seconds, default 30]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/support/FileBytes.h"
#include "../tests/support/HostileFiles.h"
#include "../tests/support/TempFolder.h"
#include "platform/ImageDecoder.h"
#include "ser/SerPreview.h"

namespace fs = std::filesystem;
using namespace quorvale;

namespace {

constexpr double kGoalMs = 50;
constexpr double kGoalMb = 64;

struct Outcome {
    std::string result;  // accepted, refused, stopped, crashed
    std::string message;
    double ms = 0;
    double mb = 0;
};

// Runs `action` in a child. It returns the message of its error, or "" when
// the file was accepted.
template <typename Action>
Outcome Measure(Action action, int timeLimitSeconds) {
    int channel[2];
    if (::pipe(channel) != 0) std::abort();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(unsigned(timeLimitSeconds));
        std::string report;
        try {
            action();
            report = "A";
        } catch (const std::exception& e) {
            report = std::string("R") + e.what();
        }
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(n));
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Outcome outcome;
    outcome.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.mb = double(usage.ru_maxrss) / 1024.0;
    if (WIFSIGNALED(status)) {
        outcome.result = WTERMSIG(status) == SIGALRM ? "stopped" : "crashed";
        outcome.message = WTERMSIG(status) == SIGALRM ? "still running after " + std::to_string(timeLimitSeconds) + " s"
                                                      : "signal " + std::to_string(WTERMSIG(status));
    } else if (report.empty()) {
        outcome.result = "crashed";
    } else {
        outcome.result = report[0] == 'A' ? "accepted" : "refused";
        outcome.message = report.substr(1);
    }
    return outcome;
}

void Print(const hostile::HostileFile& file, std::size_t bytes, const char* path, const Outcome& o) {
    const bool withinGoal =
        (o.result == "accepted" || o.result == "refused") && o.ms <= file.goalMs && o.mb <= file.goalMb;
    std::printf("%-40s %6zu  %-11s %-8s %9.1f %8.1f  %-4s %s\n", file.name.c_str(), bytes, path, o.result.c_str(), o.ms,
                o.mb, withinGoal ? "ok" : "OVER", o.message.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int timeLimit = argc > 1 ? std::atoi(argv[1]) : 30;
    const quorvale::testing::TempFolder temp;
    if (!temp.Valid()) return 1;
    const fs::path folder = temp.Path();

    std::printf("Goal: accepted or refused in under %.0f ms and %.0f MB. Time limit per case: %d s.\n\n", kGoalMs,
                kGoalMb, timeLimit);
    std::printf("%-40s %6s  %-11s %-8s %9s %8s  %-4s %s\n", "file", "bytes", "path", "result", "ms", "peak MB", "goal",
                "message");
    Print({"(baseline: the process itself)", hostile::Kind::Jpeg, {}}, 0, "-", Measure([] {}, timeLimit));

    for (const hostile::HostileFile& file : hostile::AllHostileFiles()) {
        const std::string bytes = file.make();
        const std::string path = (folder / file.name).string();
        quorvale::testing::WriteWholeFile(path, bytes);
        if (file.kind == hostile::Kind::Ser) {
            // The previews as runs make them: gray (the window's and the
            // command's) and from the frame decoder (previews --colour).
            const auto preview = [&path](bool colour) {
                TBitmap32 bitmap;
                const SerPreview made =
                    colour ? MakeColourPreview(path, false, false, bitmap) : MakeGrayPreview(path, false);
                if (made.Frame.FrameError) std::rethrow_exception(made.Frame.FrameError);
                if (made.EncodeError) std::rethrow_exception(made.EncodeError);
            };
            Print(file, bytes.size(), "preview", Measure([&] { preview(false); }, timeLimit));
            Print(file, bytes.size(), "colour", Measure([&] { preview(true); }, timeLimit));
            continue;
        }
        Print(file, bytes.size(), "size read", Measure([&] { ReadImageSizeByExtension(path); }, timeLimit));
        Print(file, bytes.size(), "full decode", Measure([&] { LoadImageFromFile(path); }, timeLimit));
    }

    return 0;
}
