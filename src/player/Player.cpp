#include "player/Player.h"

#include <chrono>
#include <exception>
#include <thread>

#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "player/PlayerTexts.h"

namespace quorvale {

// The load's view of the player: the index and position are the player's
// own; progress, counter, log and pump go to the front end.
class Player::LoadHooks final : public IndexLoadHooks {
public:
    LoadHooks(Player& player, PlayerHooks& hooks) : player_(player), hooks_(hooks) {}

    void Log(const std::string& line) override { hooks_.Log(line); }
    ImageIndex& Index() override { return player_.index_; }
    void SetPosition(int currentIndex, int currentGroupIndex, std::string_view currentGroupKey) override {
        player_.currentGroupIndex_ = currentGroupIndex;
        player_.currentIndex_ = currentIndex;
        player_.currentGroupKey_ = std::string(currentGroupKey);
    }
    void ProgressRange(int maximum) override { hooks_.ProgressRange(maximum); }
    void ProgressPosition(int position) override { hooks_.ProgressPosition(position); }
    void ProgressFull() override { hooks_.ProgressFull(); }
    void Counter(int processed, int total) override { hooks_.LoadCounter(LoadCounterText(processed, total)); }
    bool Pump() override {
        hooks_.Pump();
        return true;  // a load cannot be cancelled
    }

private:
    Player& player_;
    PlayerHooks& hooks_;
};

Player::Player(Workers& workers) : workers_(workers), framesAhead_(std::make_unique<PlaybackFrames>(workers)) {}

void Player::Play(const PlayCommand& command, PlayerHooks& hooks) {
    hooks.ClearLog();
    hooks.Log(std::string(kCheckingMemoLine));
    // An empty working folder names no folder yet; its "/Memo.txt" would be
    // looked for at the root of the file system, so the dialog opens instead.
    const std::string known = hooks.WorkingFolder();
    const bool haveMemo = !known.empty() && FileExists(JoinPath(known, kMemoFileName));
    if (!haveMemo && !hooks.ChooseFolder(std::string(command.Prompt))) {
        hooks.Log(std::string(command.AbortLine));
        return;
    }

    // Read once: a command nested in the load's pumps may choose another.
    const std::string folder = hooks.WorkingFolder();
    const std::string logFile = JoinPath(folder, kPlaybackLogFileName);
    hooks.StopTimer();
    Load(folder, command.Extension, hooks);

    if (!index_.Entries.empty()) {
        hooks.Log(PlaybackStartedLine(index_.Entries.size(), command));
        hooks.StartTimer(10);
        Display(hooks);
    } else {
        hooks.Log(std::string(kNoGroupFoundLine));
    }
    hooks.SaveLog(logFile);
}

IndexLoadResult Player::Load(const std::string& dir, std::string_view extension, PlayerHooks& hooks) {
    framesAhead_->Clear();
    LoadHooks load(*this, hooks);
    return LoadIndex(dir, extension, load, workers_);
}

void Player::Display(PlayerHooks& hooks) {
    if (index_.Entries.empty()) {
        hooks.Log(std::string(kNothingLoadedLine));
        return;
    }
    if (currentIndex_ < 0 || std::size_t(currentIndex_) >= index_.Entries.size()) {
        hooks.Log(std::string(kInvalidIndexLine));
        return;
    }
    // A copy: the front end's hooks may reach a command that reloads.
    const ImageEntry entry = index_.Entries[std::size_t(currentIndex_)];
    if (!FileExists(entry.Path)) {
        hooks.Log(FileNotFoundLine(entry.Path));
        return;
    }

    // The frame decoded ahead when it is still this entry's file, else
    // decoded now.
    const std::uint64_t serial = ++displaySerial_;
    FrameOnShow frame;
    try {
        frame.Bitmap = framesAhead_->Take(serial, {currentIndex_, entry});
    } catch (const std::exception& error) {
        hooks.Log(LoadErrorLine(error.what()));
        return;
    }
    frame.ImageCounter = DisplayCounterText(currentIndex_, int(index_.Entries.size()));
    frame.GroupInfo = GroupInfoText(currentGroupIndex_, currentGroupKey_);
    // The storage of the frame shown before takes the next decode: no large
    // allocation per frame during playback.
    framesAhead_->Recycle(hooks.Show(std::move(frame)));
    // The next frames decode while this one waits out its delay and paints.
    RequestFramesAhead(serial, hooks.TimerRunning());

    // The frame delay holds the caller's thread, as the pace of playback;
    // the window's ticks that fall due meanwhile merge into one.
    std::this_thread::sleep_for(std::chrono::milliseconds(FrameDelayMilliseconds(hooks.DelayText())));
    hooks.Log(DisplayedLine(entry.Text()));
}

void Player::RequestFramesAhead(std::uint64_t serial, bool playing) {
    const int count = int(index_.Entries.size());
    std::vector<PlaybackFrames::Key> next;
    for (int index = currentIndex_; next.size() < framesAhead_->Depth();) {
        std::optional<int> following;
        if (playing)
            following = NextCyclicIndex(index, count);
        else if (lastStep_)
            following = SteppedIndex(*lastStep_, index, count);
        if (!following || *following < 0 || *following >= count) break;
        index = *following;
        next.push_back({index, index_.Entries[std::size_t(index)]});
    }
    framesAhead_->Request(serial, next);
}

void Player::Pause(PlayerHooks& hooks) {
    if (hooks.TimerRunning()) {
        hooks.StopTimer();
        hooks.PauseCaption(std::string(kResumeCaption));
    } else {
        hooks.StartTimer(std::nullopt);
        hooks.PauseCaption(std::string(kPauseCaption));
    }
}

void Player::Stop(PlayerHooks& hooks) {
    hooks.StopTimer();
    framesAhead_->Clear();
    lastStep_.reset();
    currentIndex_ = 0;
    Display(hooks);
    hooks.PauseCaption(std::string(kResumeCaption));
}

void Player::Step(StepButton button, PlayerHooks& hooks) {
    const auto target = SteppedIndex(button, currentIndex_, int(index_.Entries.size()));
    if (!target) return;
    // Frames decoded ahead were for another way through the index.
    if (lastStep_ != button) framesAhead_->Clear();
    lastStep_ = button;
    currentIndex_ = *target;
    Display(hooks);
}

void Player::NextGroup(PlayerHooks& hooks) {
    if (index_.GroupStarts.empty()) {
        hooks.Log(std::string(kNoGroupsLine));
        return;
    }
    framesAhead_->Clear();
    currentGroupIndex_ = NextCyclicIndex(currentGroupIndex_, int(index_.GroupStarts.size()));
    currentIndex_ = index_.GroupStarts[std::size_t(currentGroupIndex_)];
    // Starts always index the entries built with them; the check only keeps
    // an inconsistent pair (a load cut short by a nested one) from reading
    // past the list. The display then reports the bad index.
    currentGroupKey_ = (currentIndex_ >= 0 && std::size_t(currentIndex_) < index_.Entries.size())
                           ? index_.Entries[std::size_t(currentIndex_)].SizeKey()
                           : std::string();
    Display(hooks);
}

void Player::Tick(PlayerHooks& hooks) {
    if (index_.Entries.empty()) return;
    lastStep_.reset();
    currentIndex_ = NextCyclicIndex(currentIndex_, int(index_.Entries.size()));
    Display(hooks);
}

}  // namespace quorvale
