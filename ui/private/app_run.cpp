// App::run: the real event loop on QApplication (QtWidgets only for the file pickers).
#include "ui/app.h"
#include "ui/platform.h"
#include "ui/private/app_state.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThreadPool>

#include <unistd.h>

namespace vh::ui {

void keep_qt_pooled_threads() { QThreadPool::globalInstance()->setExpiryTimeout(-1); }

int App::run(UniqueFunction<void(App&)> on_launch)
{
    // QApplication keeps references to argc and argv for its whole life, so they have static
    // storage.
    static int argc = 1;
    static char arg0[] = "vornhale";
    static char* argv[] = { arg0, nullptr };
    QApplication qapp(argc, argv);
    // Closing the last window leaves the loop running; it ends through exit_loop, set below.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    keep_qt_pooled_threads();
    int code = 0;
    std::string restart;
    bool restart_requested = false;
    {
        // Scoped in its own block so the App is destroyed before qapp, which its platform and
        // dispatcher may still need.
        App app(make_platform_dispatcher());
        app.set_platform(make_qt_platform());
        // Must precede on_launch, which may already open windows.
        app.state().headless_windows = false;
        app.state().exit_loop = [] { QCoreApplication::quit(); };
        app.update([&](App& a) { on_launch(a); });
        code = QApplication::exec();
        restart_requested = app.state().restart_requested;
        restart = app.state().restart_path;
        if (restart_requested) {
            if (restart.empty()) {
                char buf[4096];
                // readlink adds no terminator, so the returned length sets the string's size. On
                // failure restart stays empty and nothing is started.
                ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
                if (n > 0)
                    restart.assign(buf, size_t(n));
            }
            if (!restart.empty())
                app.platform().start_after_exit(restart);
        }
    }
    return code;
}

} // namespace vh::ui
