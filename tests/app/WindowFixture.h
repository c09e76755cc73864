#pragma once
// A window with scripted dialogs and a temporary working folder.

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "app/ActivityLog.h"
#include "app/SERFirstFramePlayer.h"
#include "platform/ScriptedDialogs.h"

namespace quorvale::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<TSERFirstFramePlayer>(std::move(scripted));
        window->LogCodePage = CodePage::Utf8;
    }
    void TearDown() override { window.reset(); }

    // The log's logical lines, without the empty one after the last line break.
    QStringList LogLines() const { return window->Memo1->LogicalLines(); }

    QString TempPath(const QString& name = {}) const { return name.isEmpty() ? temp.path() : temp.path() + "/" + name; }
    std::string TempPathUtf8(const QString& name = {}) const { return TempPath(name).toStdString(); }

    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TSERFirstFramePlayer> window;
};

}  // namespace quorvale::testing
