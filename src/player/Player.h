#pragma once
// The image sequence player: the index, the position on it, the way the last
// step went, the frames decoded ahead and the display serial, with the
// commands that move the position and show a frame. The window is one front
// end: it keeps its buttons, the playback timer and the delay box, and
// reaches them from here only through PlayerHooks.
//
// Reentrancy: a load pumps events once per file, so any command here may run
// nested inside another (a tick, a step, a second load). Nothing keeps a
// reference into the index across a pump; every position is checked against
// the index as it stands when it is used.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "index/ImageIndex.h"
#include "index/IndexLoad.h"
#include "platform/Bitmap32.h"
#include "platform/Workers.h"
#include "player/PlaybackFrames.h"
#include "player/PlaybackRules.h"
#include "player/PlayerTexts.h"

namespace quorvale {

// A frame ready to be shown, with the texts of the two panels.
struct FrameOnShow {
    TBitmap32 Bitmap;
    std::string ImageCounter;  // "Image 3 / 120"
    std::string GroupInfo;     // "Group 2 — Size: 800x600"
};

// What a front end gives the player: its log, its load progress, its pump,
// the timer, the delay text, the view and the folder choice.
class PlayerHooks {
public:
    virtual ~PlayerHooks() = default;

    virtual void Log(const std::string& line) = 0;  // UTF-8; paths as the system's bytes
    virtual void ClearLog() = 0;
    // Saves the log as it stands (logical lines) to `path`.
    virtual void SaveLog(const std::string& path) = 0;

    // Progress of a load: 0 of `maximum`, one more per file, full at the end;
    // the counter reads "3 / 120" after the third of 120 files.
    virtual void ProgressRange(int maximum) = 0;
    virtual void ProgressPosition(int position) = 0;
    virtual void ProgressFull() = 0;
    virtual void LoadCounter(const std::string& text) = 0;
    // Handles whatever is pending; any command may run inside.
    virtual void Pump() = 0;

    // The playback timer: whether it runs, and turning it off or on at
    // `intervalMs` (nothing keeps the interval it had).
    virtual bool TimerRunning() = 0;
    virtual void StopTimer() = 0;
    virtual void StartTimer(std::optional<int> intervalMs) = 0;
    // The Pause button's caption.
    virtual void PauseCaption(const std::string& text) = 0;
    // The delay field's text, as it stands.
    virtual std::string DelayText() = 0;

    // Puts the frame on the view and the texts on the panels; returns the
    // storage of the frame shown before, to decode the next ones into.
    virtual TBitmap32 Show(FrameOnShow frame) = 0;

    // The working folder (the system's bytes; empty while there is none).
    virtual std::string WorkingFolder() = 0;
    // Asks for a folder; on OK it becomes the working folder.
    virtual bool ChooseFolder(const std::string& prompt) = 0;
};

class Player {
public:
    explicit Player(Workers& workers);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const ImageIndex& Index() const { return index_; }
    int CurrentIndex() const { return currentIndex_; }
    int CurrentGroupIndex() const { return currentGroupIndex_; }
    const std::string& CurrentGroupKey() const { return currentGroupKey_; }

    // Clears the log, finds the folder (the working one when it holds
    // Memo.txt, else the one chosen), indexes it, starts the timer and shows
    // the first entry, then saves the log as PlaybackLog.txt there. A file
    // that cannot be decoded ends it with the decoder's error, the timer off.
    void Play(const PlayCommand& command, PlayerHooks& hooks);
    // Indexes `dir` for `extension`; the position goes to the first entry
    // once the load completes (see LoadIndex).
    IndexLoadResult Load(const std::string& dir, std::string_view extension, PlayerHooks& hooks);
    // Shows the entry at the position, waits the frame delay and logs it;
    // what is wrong instead (no index, a bad position, a missing or
    // undecodable file) goes into the log as one line, with no wait.
    void Display(PlayerHooks& hooks);

    // The commands of the buttons and the timer.
    void Pause(PlayerHooks& hooks);
    void Stop(PlayerHooks& hooks);
    void Step(StepButton button, PlayerHooks& hooks);
    void NextGroup(PlayerHooks& hooks);
    void Tick(PlayerHooks& hooks);

private:
    class LoadHooks;

    // The frames the player will most likely show next: those after the
    // current one while the timer plays, else those of the last step.
    void RequestFramesAhead(std::uint64_t serial, bool playing);

    Workers& workers_;
    ImageIndex index_;
    int currentIndex_ = 0;
    int currentGroupIndex_ = 0;
    std::string currentGroupKey_;
    std::optional<StepButton> lastStep_;  // while paused, where the next display most likely goes
    std::unique_ptr<PlaybackFrames> framesAhead_;
    std::uint64_t displaySerial_ = 0;
};

}  // namespace quorvale
