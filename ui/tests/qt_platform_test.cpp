// The Qt platform's file-manager calls against a private D-Bus session bus and a stand-in `xdg-open` on PATH, the
// program the desktop's default "open" starts.
#include "ui/platform.h"
#include "ui/test/test_app.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace vh::ui;

namespace {

// Turns the event loop until `done` holds, or a generous deadline passes.
bool pump_until(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::yield();
    }
    return true;
}

QStringList read_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Answers FileManager1.ShowItems on the bus and remembers the items it was shown.
class FileManagerService final : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != "ShowItems")
            return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
};

// One private session bus for the suite (Qt connects to the session bus once per process), and a stand-in
// `xdg-open` that adds the URL it was given to a file, a line per start.
class QtPlatformFileManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::ensure_gui_application();
        s_bus = new QProcess;
        s_bus->start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        ASSERT_TRUE(s_bus->waitForStarted(30000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(pump_until([] { return s_bus->canReadLine(); }));
        QByteArray address = s_bus->readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    static void TearDownTestSuite()
    {
        s_bus->terminate();
        s_bus->waitForFinished(30000);
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString bin = m_dir.filePath("bin");
        QDir().mkpath(bin);
        m_opened = m_dir.filePath("opened");
        QFile script(bin + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(m_opened).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + ":" + qgetenv("PATH")).toUtf8());
        m_folder = m_dir.filePath("data/logs");
        QDir().mkpath(m_folder);
    }

    static inline QProcess* s_bus = nullptr;
    QTemporaryDir m_dir;
    QString m_opened;
    QString m_folder;
};

TEST_F(QtPlatformFileManager, OpenFolderOpensThatFolderItself)
{
    auto platform = make_qt_platform();
    platform->open_folder(m_folder.toStdString());
    ASSERT_TRUE(pump_until([&] { return !read_lines(m_opened).isEmpty(); }));
    EXPECT_EQ(read_lines(m_opened), QStringList { QUrl::fromLocalFile(m_folder).toString() });
}

TEST_F(QtPlatformFileManager, RevealAsksTheFileManagerWithoutWaitingForItsAnswer)
{
    // The service answers on this thread's event loop: a call that waited for the answer would time out and fall
    // back to opening the folder.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                            "file-manager-service");
    ASSERT_TRUE(service.isConnected());
    FileManagerService manager;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    QString file = m_folder + "/vornhale.log";
    auto platform = make_qt_platform();
    platform->reveal_path(file.toStdString());
    EXPECT_TRUE(manager.shown.isEmpty()) << "the call returned only after the file manager answered";
    ASSERT_TRUE(pump_until([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList { QUrl::fromLocalFile(file).toString() });

    // The answer was a success, so the folder is not opened as well. A fallback would have been started before this
    // later open, which marks the end of the file.
    QString marker = m_dir.filePath("marker");
    QDir().mkpath(marker);
    platform->open_folder(marker.toStdString());
    ASSERT_TRUE(pump_until([&] { return read_lines(m_opened).contains(QUrl::fromLocalFile(marker).toString()); }));
    EXPECT_EQ(read_lines(m_opened), QStringList { QUrl::fromLocalFile(marker).toString() });
    service.unregisterService("org.freedesktop.FileManager1");
    service.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager-service");
}

TEST_F(QtPlatformFileManager, RevealWithoutAFileManagerServiceOpensTheFilesFolder)
{
    QString file = m_folder + "/vornhale.log";
    auto platform = make_qt_platform();
    platform->reveal_path(file.toStdString());
    ASSERT_TRUE(pump_until([&] { return !read_lines(m_opened).isEmpty(); }));
    EXPECT_EQ(read_lines(m_opened), QStringList { QUrl::fromLocalFile(m_folder).toString() });
}

} // namespace
