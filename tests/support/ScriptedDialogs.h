#pragma once
// Dialogs for tests: answers come from a script, every call is recorded in
// order, and an optional hook runs while a dialog is "open" (the way a real
// modal dialog lets timer ticks and clicks through).

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Dialogs.h"

namespace quorvale {

class ScriptedDialogs final : public IDialogs {
public:
    enum class Kind { SelectDirectory, Message, Confirm, Error };
    struct Call {
        Kind kind;
        QString title;
        QString text;  // the prompt for folder choices
    };

    // Answers for the next folder choices: a folder, or std::nullopt for Cancel.
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<ConfirmResult> confirmAnswers;
    // Runs inside each dialog call, after it is recorded.
    std::function<void(const Call&)> whileOpen;

    std::vector<Call> calls;

    std::vector<QString> Texts(Kind kind) const {
        std::vector<QString> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c.text);
        return out;
    }

    bool SelectDirectory(QWidget*, const QString& prompt, QString& folder) override {
        Record({Kind::SelectDirectory, {}, prompt});
        if (folderAnswers.empty()) throw std::logic_error("unscripted folder dialog");
        const auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        if (!answer) return false;
        folder = *answer;
        return true;
    }
    void ShowMessage(QWidget*, const QString& title, const QString& text) override {
        Record({Kind::Message, title, text});
    }
    ConfirmResult ConfirmYesNo(QWidget*, const QString& title, const QString& text) override {
        Record({Kind::Confirm, title, text});
        if (confirmAnswers.empty()) throw std::logic_error("unscripted confirmation");
        const ConfirmResult answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void ShowError(QWidget*, const QString& title, const QString& text) override { Record({Kind::Error, title, text}); }

private:
    void Record(const Call& call) {
        calls.push_back(call);
        // A hook may open further dialogs, so it gets its own copy.
        if (whileOpen) whileOpen(Call(call));
    }
};

}  // namespace quorvale
