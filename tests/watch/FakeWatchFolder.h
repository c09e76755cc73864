#pragma once
// A watched folder that exists only in the test, with its own clock: files
// are written by scripted steps at set times, the notices a local disk would
// give come with them (none on a "share", which only its listing shows), and
// every look the engine takes is checked against what is being written.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/SerFiles.h"
#include "ser/SerHeader.h"
#include "watch/WatchRun.h"

namespace quorvale::testing {

using std::chrono::milliseconds;
using std::chrono::seconds;

class FakeWatchFolder : public WatchSource, public WatchClock {
public:
    struct File {
        std::string Bytes;
        bool Writing = false;  // a writer holds it open
        unsigned long long Inode = 0;
        long long ModifiedNs = 0, ChangedNs = 0;
        int Leased = 0;  // opens that fail for a writer's lease; each tells it to let go
    };

    explicit FakeWatchFolder(bool trusted = true) : trusted_(trusted) {}
    // The times a share's server gives its files lie this much in the past.
    void ServerClockBehind(milliseconds behind) { skewNs_ = behind.count() * 1'000'000LL; }

    // ---- The script ---------------------------------------------------------
    // Runs `step` when the clock reaches `at` (from the start).
    void At(milliseconds at, std::function<void()> step) { script_.push_back({at, std::move(step)}); }
    // Ends the run at `at`: the hooks are told to stop.
    void StopAt(milliseconds at) {
        At(at, [this] { stopped_ = true; });
    }
    bool Stopped() const { return stopped_; }
    milliseconds Elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - WatchTime{}); }

    // ---- What writers do ----------------------------------------------------
    void Create(const std::string& name, const std::string& bytes = {}) {
        File& f = files_[name];
        f = File{bytes, true, ++inodes_, Wall(), Wall()};
        Notice(FolderNotice::Kind::Created, name);
    }
    void Append(const std::string& name, const std::string& bytes) {
        File& f = files_.at(name);
        f.Bytes += bytes;
        f.ModifiedNs = f.ChangedNs = Wall() - skewNs_;
    }
    void Patch(const std::string& name, std::size_t offset, const std::string& bytes) {
        File& f = files_.at(name);
        f.Bytes.replace(offset, bytes.size(), bytes);
        f.ModifiedNs = f.ChangedNs = Wall() - skewNs_;
    }
    void Open(const std::string& name) { files_.at(name).Writing = true; }
    void Close(const std::string& name) {
        files_.at(name).Writing = false;
        Notice(FolderNotice::Kind::Written, name);
    }
    // A file written elsewhere, closed, and moved in whole.
    void MoveIn(const std::string& name, const std::string& bytes) {
        files_[name] = File{bytes, false, ++inodes_, Wall(), Wall()};
        Notice(FolderNotice::Kind::Arrived, name);
    }
    void Rename(const std::string& from, const std::string& to) {
        File f = files_.at(from);
        files_.erase(from);
        f.ChangedNs = Wall();
        files_[to] = f;
        Notice(FolderNotice::Kind::Left, from);
        Notice(FolderNotice::Kind::Arrived, to);
    }
    void Remove(const std::string& name) {
        files_.erase(name);
        Notice(FolderNotice::Kind::Left, name);
    }
    // A file there before the watch began, last written `age` before it.
    void Existing(const std::string& name, const std::string& bytes, milliseconds age) {
        const long long t = Wall() - skewNs_ - std::chrono::duration_cast<std::chrono::nanoseconds>(age).count();
        files_[name] = File{bytes, false, ++inodes_, t, t};
    }
    void Overflow() { queued_.push_back({FolderNotice::Kind::Rescan, {}}); }
    void RemoveFolder() {
        folderThere_ = false;
        queued_.push_back({FolderNotice::Kind::Gone, {}});
    }

    const File* Find(const std::string& name) const {
        const auto found = files_.find(name);
        return found == files_.end() ? nullptr : &found->second;
    }
    void Lease(const std::string& name, int opens = 1) { files_.at(name).Leased = opens; }
    // Headers read while a writer held the file, and when.
    const std::vector<std::pair<std::string, milliseconds>>& ReadsWhileWriting() const { return readsWhileWriting_; }
    int Waits() const { return waits_; }

    // ---- WatchSource and WatchClock -----------------------------------------
    bool Trusted() override { return trusted_; }
    std::vector<FolderNotice> Wait(std::optional<milliseconds> timeout) override {
        ++waits_;
        if (queued_.empty() && !script_.empty()) {
            const WatchTime next = WatchTime{} + script_.front().first;
            if (!timeout || next <= now_ + *timeout) {
                now_ = std::max(now_, next);
                const std::function<void()> step = std::move(script_.front().second);
                script_.pop_front();
                step();
            } else {
                now_ += *timeout;
            }
        } else if (queued_.empty() && timeout) {
            now_ += *timeout;
        } else if (queued_.empty()) {
            stopped_ = true;  // nothing more will ever come
        }
        std::vector<FolderNotice> notices(queued_.begin(), queued_.end());
        queued_.clear();
        return notices;
    }
    bool FolderThere() override { return folderThere_; }
    std::vector<std::string> List() override {
        std::vector<std::string> names;
        for (const auto& [name, f] : files_)
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ser") == 0) names.push_back(name);
        return names;
    }
    std::optional<FileIdentity> Identity(const std::string& name) override {
        const File* f = Find(name);
        if (!f) return std::nullopt;
        return FileIdentity{1, f->Inode, (long long)f->Bytes.size(), f->ModifiedNs, f->ChangedNs};
    }
    CaptureShape Shape(const std::string& name) override {
        const auto found = files_.find(name);
        if (found == files_.end()) return CaptureShape::NoCapture;
        File* f = &found->second;
        if (f->Writing) readsWhileWriting_.push_back({name, Elapsed()});
        if (f->Leased > 0) {
            --f->Leased;
            return CaptureShape::Busy;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(f->Bytes.data());
        return ShapeOf(ParseSerHeader(std::span(bytes, f->Bytes.size())), (long long)f->Bytes.size());
    }
    WatchTime Now() override { return now_; }
    long long WallNs() override { return Wall(); }

private:
    // The wall clock runs with the steady one, from a night in 2024.
    long long Wall() const {
        return 1'710'000'000'000'000'000LL +
               std::chrono::duration_cast<std::chrono::nanoseconds>(now_ - WatchTime{}).count();
    }
    void Notice(FolderNotice::Kind kind, const std::string& name) {
        if (trusted_ && name.size() > 4 && name.compare(name.size() - 4, 4, ".ser") == 0)
            queued_.push_back({kind, name});
    }

    bool trusted_;
    long long skewNs_ = 0;
    WatchTime now_{};
    std::deque<std::pair<milliseconds, std::function<void()>>> script_;
    std::deque<FolderNotice> queued_;
    std::map<std::string, File> files_;
    unsigned long long inodes_ = 0;
    bool stopped_ = false;
    bool folderThere_ = true;
    std::vector<std::pair<std::string, milliseconds>> readsWhileWriting_;
    int waits_ = 0;
};

// A small capture's parts: a header declaring `declared` frames of 4 x 2
// 8-bit pixels, one frame's bytes, and a trailer of `frames` stamps.
inline std::string SmallHeader(int declared) {
    return SerBytes({4, 2, 8, 0, 0, declared});
}
inline std::string SmallFrame(int seed) {
    return std::string(8, char(seed));
}
inline std::string SmallTrailer(int frames) {
    std::vector<std::int64_t> stamps;
    for (int i = 0; i < frames; ++i) stamps.push_back(638'400'000'000'000'000LL + i * 100'000LL);
    return TrailerBytes(stamps);
}
inline std::string SmallCapture(int frames) {
    std::string bytes = SmallHeader(frames);
    for (int i = 0; i < frames; ++i) bytes += SmallFrame(i);
    return bytes + SmallTrailer(frames);
}

}  // namespace quorvale::testing
