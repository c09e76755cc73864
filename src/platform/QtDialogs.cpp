/*
 * Shows modal Qt boxes and turns the user's answer into a return value. Each call blocks until the
 * box is closed, because exec() and the folder dialog run an event loop of their own. The yes/no
 * question needs its own box class, since leaving it unanswered must differ from No.
 */
#include "platform/QtDialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace quorvale {
namespace {

// QMessageBox turns Escape and the close box into a click of its No button.
// Here both must close the box without a choice.
class NoEscapeChoiceBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // No button is clicked on this path, so clickedButton() stays null and ConfirmYesNo
            // returns NoChoice.
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        reject();
    }
};

}  // namespace

bool QtDialogs::SelectDirectory(QWidget* parent, const QString& prompt, QString& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, prompt, folder, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Cancelling gives an empty string; `folder`, which also served as the starting place, then
    // keeps its value.
    if (chosen.isEmpty()) return false;
    // Folders are held without a trailing separator (the root stays "/").
    folder = chosen.size() > 1 && chosen.endsWith('/') ? chosen.chopped(1) : chosen;
    return true;
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

ConfirmResult QtDialogs::ConfirmYesNo(QWidget* parent, const QString& title, const QString& text) {
    // Starts without buttons so that the pointers from addButton can be compared with
    // clickedButton() afterwards.
    NoEscapeChoiceBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) return ConfirmResult::Yes;
    if (box.clickedButton() == no) return ConfirmResult::No;
    return ConfirmResult::NoChoice;
}

void QtDialogs::ShowError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace quorvale
