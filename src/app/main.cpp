#include <exception>
#include <memory>

#include <QApplication>
#include <QPointer>

#include "app/SERFirstFramePlayer.h"
#include "platform/QtDialogs.h"

namespace {

// Handlers catch their own errors; this is the last guard so that nothing
// thrown ever unwinds through Qt's event loop. It shows what it catches in
// the window's error box while there is a window.
class Application final : public QApplication {
public:
    using QApplication::QApplication;
    QPointer<quorvale::TSERFirstFramePlayer> Window;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            if (Window) Window->ShowApplicationError(QString::fromUtf8(error.what()));
        } catch (...) {
            if (Window) Window->ShowApplicationError(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    // One pool for the program's life, made before the window that uses it.
    quorvale::Workers workers(quorvale::Workers::ThreadsFromEnvironment());
    quorvale::TSERFirstFramePlayer window(std::make_unique<quorvale::QtDialogs>(), workers);
    app.Window = &window;
    window.show();
    return app.exec();
}
