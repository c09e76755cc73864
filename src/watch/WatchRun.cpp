#include "watch/WatchRun.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "ser/PreviewNaming.h"

namespace quorvale {

CaptureShape ShapeOf(const SerHeader& header, std::int64_t fileSize) {
    if (!header.Signature)
        return header.BytesRead < kSerSignature.size() ? CaptureShape::Unfinished : CaptureShape::NoCapture;
    if (!header.Complete()) return CaptureShape::Unfinished;
    if (SerHeaderProblem(header)) return CaptureShape::NoCapture;
    const auto trailer = header.TrailerOffset();
    if (header.FrameCount < 1 || !trailer) return CaptureShape::Unfinished;
    return std::uint64_t(std::max<std::int64_t>(fileSize, 0)) >= *trailer ? CaptureShape::Whole
                                                                          : CaptureShape::Unfinished;
}

namespace {

using Ms = std::chrono::milliseconds;

enum class Stage { Pending, Ready, Handled };

// What the engine knows of one SER entry. About a hundred bytes and the
// name: the folder's own listing holds as much.
struct Entry {
    Stage At = Stage::Pending;
    std::optional<FileIdentity> Seen;  // as last looked at
    FileIdentity Done;                 // the version handled, or left alone at the start
    WatchTime Since{};                 // when a change was last seen
    WatchTime NextLook{};              // when to look again, while pending
    int Number = 0;                    // 0 until it has one
    bool Handled = false;              // handled once: the next time is again
    bool Settled = false;              // ready by the settle time
    bool Closed = false;               // closed after the version seen, but busy when looked at
};

// An entry that left: a rename within the folder brings it back under
// another name, which keeps its number.
struct LeftEntry {
    unsigned long long Device = 0, Inode = 0;
    int Number = 0;
    bool Handled = false;
};
constexpr std::size_t kLeftKept = 64;

class Watcher {
public:
    Watcher(const WatchSettings& settings, WatchSource& source, WatchClock& clock, WatchHooks& hooks)
        : settings_(settings), source_(source), clock_(clock), hooks_(hooks), trusted_(source.Trusted()) {}

    WatchEnd Run() {
        Start();
        hooks_.Watching();
        const WatchEnd end = Loop();
        if (changed_) Publish();
        return end;
    }

private:
    WatchTime Now() { return clock_.Now(); }

    WatchEnd Loop() {
        while (hooks_.GoOn()) {
            if (!ready_.empty()) {
                HandleNext();
                if (changed_ && Now() - published_ >= settings_.PublishEvery) Publish();
                continue;
            }
            // What came while the last ones were handled is taken in before
            // the night so far is written: a batch moved in is one update.
            Apply(source_.Wait(Ms(0)));
            if (ready_.empty() && !gone_) {
                if (changed_) Publish();
                Apply(source_.Wait(Timeout()));
                if (!source_.FolderThere()) gone_ = true;
                if (!gone_) LookAtDue();
            }
            if (gone_) return WatchEnd::FolderGone;
        }
        return WatchEnd::Stopped;
    }

    void Start() {
        const std::vector<std::string> names = source_.List();
        pad_ = PadWidth(int(names.size()));
        next_ = int(names.size()) + 1;
        const WatchTime now = Now();
        const long long wall = clock_.WallNs();
        published_ = now;
        nextRescan_ = now + settings_.Poll;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::optional<FileIdentity> id = source_.Identity(names[i]);
            if (!id) continue;  // gone already; its number stays used
            Entry& e = entries_[names[i]];
            e.Number = int(i) + 1;
            e.Seen = id;
            if (settings_.OnlyNew) {
                e.At = Stage::Handled;
                e.Done = *id;
                continue;
            }
            // On a local disk the file's own time says how long it has been
            // left alone; a share's clock may be off, so there only what is
            // seen from now on counts.
            const long long age = trusted_ ? std::max(0LL, wall - id->ModifiedNs) : 0;
            const auto settle = std::chrono::duration_cast<std::chrono::nanoseconds>(settings_.Settle).count();
            if (age >= settle) {
                MakeReady(names[i], e, true);
            } else {
                MakePending(names[i], e, id);
                e.Since = now - std::chrono::nanoseconds(age);
                e.NextLook = std::min(now + settings_.Poll, e.Since + settings_.Settle);
            }
        }
    }

    void MakeReady(const std::string& name, Entry& e, bool settled) {
        pending_.erase(name);
        e.Settled = settled;
        if (e.At == Stage::Ready) return;
        e.At = Stage::Ready;
        ready_.push_back(name);
    }

    void MakePending(const std::string& name, Entry& e, const std::optional<FileIdentity>& id) {
        const WatchTime now = Now();
        e.At = Stage::Pending;
        e.Closed = false;
        e.Seen = id;
        e.Since = now;
        e.NextLook = std::min(now + settings_.Poll, now + settings_.Settle);
        pending_.insert(name);
    }

    void Forget(const std::string& name) {
        const auto found = entries_.find(name);
        if (found == entries_.end()) return;
        const Entry& e = found->second;
        if (e.Handled) {
            hooks_.Removed(name, e.Number);
            changed_ = true;
        }
        const std::optional<FileIdentity> id = e.At == Stage::Handled ? std::optional(e.Done) : e.Seen;
        if (id && (e.Number > 0 || e.Handled)) {
            if (left_.size() == kLeftKept) left_.pop_front();
            left_.push_back({id->Device, id->Inode, e.Number, e.Handled});
        }
        pending_.erase(name);
        entries_.erase(found);
    }

    // Closed after writing, or moved in: complete unless it is unfinished.
    void Closed(const std::string& name, bool arrived) {
        const std::optional<FileIdentity> id = source_.Identity(name);
        if (!id) return;  // gone again; its notice follows
        const bool known = entries_.count(name) > 0;
        Entry& e = entries_[name];
        if (arrived && !known) {
            const auto same = std::find_if(left_.begin(), left_.end(), [&](const LeftEntry& l) {
                return l.Device == id->Device && l.Inode == id->Inode;
            });
            if (same != left_.end()) {
                e.Number = same->Number;
                e.Handled = same->Handled;
                left_.erase(same);
            }
        }
        if (e.At == Stage::Handled && e.Done == *id) return;  // nothing written since
        const CaptureShape shape = source_.Shape(name);
        if (shape == CaptureShape::Unfinished || shape == CaptureShape::Busy) {
            MakePending(name, e, id);
            if (shape == CaptureShape::Busy) LookSoon(e, true);
            return;
        }
        e.Seen = id;
        MakeReady(name, e, false);
    }

    // Held by a writer's lease (a share's client caching it): the open told
    // the holder to let go, so it is looked at again soon; one closed is
    // judged again then, as at its close.
    void LookSoon(Entry& e, bool closed) {
        e.Closed = closed;
        e.NextLook = Now() + std::min(settings_.Poll, settings_.Settle);
    }

    void Created(const std::string& name) {
        Entry& e = entries_[name];
        MakePending(name, e, source_.Identity(name));
    }

    void Apply(const std::vector<FolderNotice>& notices) {
        for (const FolderNotice& n : notices) {
            switch (n.What) {
                case FolderNotice::Kind::Created:
                    Created(n.Name);
                    break;
                case FolderNotice::Kind::Written:
                case FolderNotice::Kind::Arrived:
                    Closed(n.Name, n.What == FolderNotice::Kind::Arrived);
                    break;
                case FolderNotice::Kind::Left:
                    Forget(n.Name);
                    break;
                case FolderNotice::Kind::Rescan:
                    Rescan();
                    break;
                case FolderNotice::Kind::Gone:
                    gone_ = true;
                    break;
            }
        }
    }

    // A pending entry looked at again: complete once it has been left alone
    // for the settle time.
    void LookAt(const std::string& name, Entry& e) {
        const std::optional<FileIdentity> id = source_.Identity(name);
        if (!id) {
            Forget(name);
            return;
        }
        const WatchTime now = Now();
        if (id != e.Seen) {
            e.Seen = id;
            e.Since = now;
            e.Closed = false;
        } else if (e.Closed) {
            const CaptureShape shape = source_.Shape(name);
            if (shape == CaptureShape::Busy) return LookSoon(e, true);
            if (shape != CaptureShape::Unfinished) return MakeReady(name, e, false);
            e.Closed = false;
        }
        if (now - e.Since >= settings_.Settle) {
            MakeReady(name, e, true);
            return;
        }
        e.NextLook = std::min(now + settings_.Poll, e.Since + settings_.Settle);
    }

    void LookAtDue() {
        const WatchTime now = Now();
        std::vector<std::string> due;
        for (const std::string& name : pending_)
            if (entries_.at(name).NextLook <= now) due.push_back(name);
        for (const std::string& name : due)
            if (const auto found = entries_.find(name); found != entries_.end()) LookAt(name, found->second);
        if (!trusted_ && now >= nextRescan_) {
            Rescan();
            nextRescan_ = now + settings_.Poll;
        }
    }

    // Everything looked at anew: entries gone, new, or changed since they
    // were handled, which no notice told.
    void Rescan() {
        const std::vector<std::string> names = source_.List();
        std::vector<std::string> gone;
        for (const auto& [name, e] : entries_)
            if (!std::binary_search(names.begin(), names.end(), name)) gone.push_back(name);
        for (const std::string& name : gone) Forget(name);
        for (const std::string& name : names) {
            const auto found = entries_.find(name);
            if (found == entries_.end()) {
                Created(name);
                continue;
            }
            Entry& e = found->second;
            if (e.At == Stage::Pending) {
                LookAt(name, e);
            } else if (e.At == Stage::Handled) {
                const std::optional<FileIdentity> id = source_.Identity(name);
                if (id && *id != e.Done) MakePending(name, e, id);
            }
        }
    }

    void HandleNext() {
        const std::string name = std::move(ready_.front());
        ready_.pop_front();
        const auto found = entries_.find(name);
        if (found == entries_.end() || found->second.At != Stage::Ready) return;  // dropped meanwhile
        Entry& e = found->second;
        const std::optional<FileIdentity> id = source_.Identity(name);
        if (!id) {
            Forget(name);
            return;
        }
        // Written again since it was found complete: it is not, yet.
        if (id != e.Seen) {
            MakePending(name, e, id);
            return;
        }
        if (source_.Shape(name) == CaptureShape::Busy) {
            const WatchTime since = e.Since;
            const bool closed = !e.Settled;
            MakePending(name, e, id);
            e.Since = since;
            LookSoon(e, closed);
            return;
        }
        if (e.Number == 0) e.Number = next_++;
        hooks_.Complete({name, e.Number, FormatCounter(e.Number, pad_), *id, e.Handled, e.Settled});
        changed_ = true;
        e.Handled = true;
        e.At = Stage::Handled;
        e.Done = *id;
        // Changed while it was read: what was made of it is replaced once
        // it is complete again.
        if (const std::optional<FileIdentity> after = source_.Identity(name); after && *after != *id)
            MakePending(name, e, after);
    }

    void Publish() {
        hooks_.Publish();
        changed_ = false;
        published_ = Now();
    }

    // Until the next look at a pending entry or the next listing; no limit
    // when the notices tell everything and nothing is pending.
    std::optional<Ms> Timeout() {
        std::optional<WatchTime> at;
        if (!trusted_) at = nextRescan_;
        for (const std::string& name : pending_) {
            const WatchTime look = entries_.at(name).NextLook;
            if (!at || look < *at) at = look;
        }
        if (!at) return std::nullopt;
        // Rounded up: a wait that ends before its time would come round again
        // at once.
        return std::max(Ms(0), std::chrono::ceil<Ms>(*at - Now()));
    }

    const WatchSettings& settings_;
    WatchSource& source_;
    WatchClock& clock_;
    WatchHooks& hooks_;
    const bool trusted_;

    std::map<std::string, Entry, std::less<>> entries_;
    std::set<std::string, std::less<>> pending_;  // the entries waiting to be complete
    std::deque<std::string> ready_;               // complete, in the order found
    std::deque<LeftEntry> left_;
    int pad_ = 1;
    int next_ = 1;
    bool changed_ = false;  // something handled or removed since the last publish
    bool gone_ = false;
    WatchTime published_{};
    WatchTime nextRescan_{};
};

}  // namespace

WatchEnd RunWatch(const WatchSettings& settings, WatchSource& source, WatchClock& clock, WatchHooks& hooks) {
    return Watcher(settings, source, clock, hooks).Run();
}

}  // namespace quorvale
