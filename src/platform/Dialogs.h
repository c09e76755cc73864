#pragma once
// The modal dialogs the window uses, behind an interface so that tests can
// script the user's answers.

#include <QString>

class QWidget;

namespace quorvale {

enum class ConfirmResult { Yes, No, NoChoice };

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Folder choice. Opens on `folder` and, on OK, stores the chosen folder
    // there and returns true; Cancel returns false and leaves it unchanged.
    virtual bool SelectDirectory(QWidget* parent, const QString& prompt, QString& folder) = 0;
    // Information box with one OK button.
    virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes/No question, Yes the default. Escape and the close box give NoChoice.
    virtual ConfirmResult ConfirmYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // Error box: error icon, one OK button.
    virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
};

}  // namespace quorvale
