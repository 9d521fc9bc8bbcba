// Desktop services on Qt: clipboard, URLs, the file manager over D-Bus, file pickers, appearance, restart.
#include "ui/platform.h"

#include "base/log.h"
#include "ui/private/files_and_folders_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStyleHints>
#include <QUrl>
#include <QWindow>

#include <unistd.h>

namespace vh::ui {

namespace {

// Qt 6.4 has no colour-scheme hint: a dark window background means a dark desktop.
Appearance palette_appearance()
{
    QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

// Watches the application's palette, which Qt changes when the desktop theme changes (or the program sets one),
// and reports each change of light/dark once.
class PaletteWatcher final : public QObject {
public:
    explicit PaletteWatcher(std::function<void(Appearance)>& observer)
        : m_observer(observer), m_last(palette_appearance())
    {
        if (auto* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The change is sent to the application object and to every window: take the application's only.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
            Appearance now = palette_appearance();
            if (now != m_last) {
                m_last = now;
                if (m_observer)
                    m_observer(now);
            }
        }
        return false;
    }

private:
    std::function<void(Appearance)>& m_observer;
    Appearance m_last;
};

// The desktop's default "open" of a folder starts its file manager. xdg-open is what Qt's desktop services start
// on X11 too; called directly it does not depend on the platform plugin. The URL is an argument, never a command.
void open_local_folder(const QString& folder)
{
    if (!QProcess::startDetached("xdg-open", { QUrl::fromLocalFile(folder).toString() }))
        log::warn("ui::platform", "could not start xdg-open to open a folder");
}

class QtPlatform final : public Platform {
public:
    void write_clipboard(const std::string& text) override
    {
        auto* cb = QGuiApplication::clipboard();
        if (text.empty())
            cb->clear();
        else
            cb->setText(QString::fromStdString(text));
    }
    std::optional<std::string> read_clipboard() override
    {
        QString t = QGuiApplication::clipboard()->text();
        if (t.isEmpty())
            return std::nullopt;
        return t.toStdString();
    }
    void open_url(const std::string& url) override { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }
    void reveal_path(const std::string& path) override
    {
        QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList { QUrl::fromLocalFile(file).toString() } << QString();
        // Asked without waiting: a file manager that is slow to start must not hold the window for its answer.
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* done) {
            // No file manager service (or none in time): open the folder instead.
            if (done->isError())
                open_local_folder(QFileInfo(file).absolutePath());
            done->deleteLater();
        });
    }
    void open_folder(const std::string& path) override
    {
        open_local_folder(QFileInfo(QString::fromStdString(path)).absoluteFilePath());
    }
    void prompt_for_paths(PathPromptOptions options, UniqueFunction<void(PathPromptResult)> done) override
    {
        // Linux pickers choose files or folders, not both: a prompt that allows both gets Qt's own dialog.
        QString title = QString::fromStdString(options.prompt);
        QStringList chosen;
        if (options.directories && options.files) {
            chosen = choose_files_and_folders(title, options.multiple);
        } else if (options.directories) {
            QString dir = QFileDialog::getExistingDirectory(nullptr, title);
            if (!dir.isEmpty())
                chosen << dir;
        } else if (options.multiple) {
            chosen = QFileDialog::getOpenFileNames(nullptr, title);
        } else {
            QString f = QFileDialog::getOpenFileName(nullptr, title);
            if (!f.isEmpty())
                chosen << f;
        }
        if (chosen.isEmpty()) {
            done(PathPromptResult(std::nullopt));
            return;
        }
        std::vector<std::string> paths;
        for (auto& c : chosen)
            paths.push_back(c.toStdString());
        done(PathPromptResult(std::optional(std::move(paths))));
    }
    Appearance appearance() override { return palette_appearance(); }
    void set_appearance_observer(std::function<void(Appearance)> observer) override { m_observer = std::move(observer); }
    void activate(bool) override
    {
        if (auto* w = QGuiApplication::focusWindow())
            w->requestActivate();
    }
    void start_after_exit(const std::string& path) override
    {
        // A tiny shell waits for this process to end, then starts the program; the path is an argument, never part
        // of the script.
        QString pid = QString::number(::getpid());
        QProcess::startDetached("/bin/sh", { "-c", "while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$0\"",
                                             QString::fromStdString(path), pid });
    }

private:
    std::function<void(Appearance)> m_observer;
    PaletteWatcher m_watcher { m_observer };
};

} // namespace

std::unique_ptr<Platform> make_qt_platform() { return std::make_unique<QtPlatform>(); }

} // namespace vh::ui
