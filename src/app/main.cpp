#include <exception>
#include <memory>

#include <QApplication>

#include "app/SERFirstFramePlayer.h"
#include "platform/QtDialogs.h"

namespace {

// Handlers catch their own errors; this is the last guard so that nothing
// thrown ever unwinds through Qt's event loop.
class Application final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            if (quorvale::SERFirstFramePlayer)
                quorvale::SERFirstFramePlayer->ShowApplicationError(QString::fromUtf8(error.what()));
        } catch (...) {
            if (quorvale::SERFirstFramePlayer)
                quorvale::SERFirstFramePlayer->ShowApplicationError(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    quorvale::TSERFirstFramePlayer window(std::make_unique<quorvale::QtDialogs>());
    quorvale::SERFirstFramePlayer = &window;
    window.show();
    return app.exec();
}
