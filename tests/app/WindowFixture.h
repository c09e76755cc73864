#pragma once
// A window with scripted dialogs and a temporary working folder.

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "../support/FileBytes.h"
#include "../support/ScriptedDialogs.h"
#include "../support/TempFolder.h"
#include "app/ActivityLog.h"
#include "app/SERFirstFramePlayer.h"

namespace quorvale::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.Valid());
        workers = std::make_unique<Workers>(PoolThreads());
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        window = std::make_unique<TSERFirstFramePlayer>(std::move(scripted), *workers);
        window->LogCodePage = CodePage::Utf8;
    }
    void TearDown() override { window.reset(); }

    // The size of the window's pool; one thread unless a test asks for more.
    virtual int PoolThreads() const { return 1; }

    // The log's logical lines, without the empty one after the last line break.
    QStringList LogLines() const { return window->Memo1->LogicalLines(); }

    QString TempPath(const QString& name = {}) const {
        return QString::fromStdString(name.isEmpty() ? temp.Path() : temp.Path(name.toStdString()));
    }
    std::string TempPathUtf8(const QString& name = {}) const { return TempPath(name).toStdString(); }

    static QByteArray ReadAll(const QString& path) {
        return QByteArray::fromStdString(ReadWholeFile(path.toStdString()));
    }

    TempFolder temp;
    std::unique_ptr<Workers> workers;  // outlives the window
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TSERFirstFramePlayer> window;
};

}  // namespace quorvale::testing
