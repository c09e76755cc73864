/*
 * Declares the Qt implementation of the IDialogs interface; it adds no data members, so nothing is
 * carried over from one call to the next.
 */
#pragma once

#include "platform/Dialogs.h"

namespace quorvale {

class QtDialogs final : public IDialogs {
public:
    bool SelectDirectory(QWidget* parent, const QString& prompt, QString& folder) override;
    void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
    ConfirmResult ConfirmYesNo(QWidget* parent, const QString& title, const QString& text) override;
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace quorvale
