// The picker of files and folders together, run as the Qt platform runs it: modal, with entries selected in its
// list and its Open button clicked, in a real temporary folder.
#include "ui/private/files_and_folders_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

// The widget dialog's fonts leave fontconfig's caches allocated until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;

void ensure_widget_application()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char arg0[] = "vh-ui-file-dialog-test";
    static char* argv[] = { arg0, nullptr };
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

struct Folder {
    fs::path root = fs::temp_directory_path() / ("vh-files-and-folders-" + std::to_string(std::random_device {}()));
    Folder()
    {
        fs::create_directories(root / "album" / "inner");
        std::ofstream(root / "notes.txt") << "notes";
        std::ofstream(root / "other.txt") << "other";
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Once the dialog lists `names` (in its folder), selects them and clicks Open; with no names, clicks Cancel.
// Gives up (cancelling) after `ticks` polls, so a dialog that never lists them fails the test rather than hangs.
void answer_dialog(const std::vector<QString>& names, bool* answered, int ticks = 500)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto left = std::make_shared<int>(ticks);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QListView*>("listView") : nullptr;
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
        if (--*left < 0 && dialog) {
            timer->deleteLater();
            dialog->reject();
            return;
        }
        if (!list || !buttons)
            return;
        if (names.empty()) {
            timer->deleteLater();
            buttons->button(QDialogButtonBox::Cancel)->click();
            *answered = true;
            return;
        }
        QAbstractItemModel* model = list->model();
        QModelIndex root = list->rootIndex();
        std::vector<QModelIndex> rows;
        for (const QString& name : names)
            for (int r = 0; r < model->rowCount(root); ++r)
                if (model->index(r, 0, root).data().toString() == name)
                    rows.push_back(model->index(r, 0, root));
        if (rows.size() != names.size())
            return; // the folder is still being read
        timer->deleteLater();
        list->selectionModel()->clearSelection();
        for (const QModelIndex& row : rows)
            list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        EXPECT_TRUE(open && open->isEnabled());
        if (open)
            open->click();
        *answered = true;
    });
    timer->start();
}

TEST(FilesAndFoldersDialog, OpenTakesTheSelectedFilesAndFoldersAsTheyAre)
{
    ensure_widget_application();
    struct Case {
        const char* name;
        bool multiple;
        std::vector<QString> selected; // none: cancelled
        std::vector<std::string> chosen;
    } cases[] = {
        { "a file and a folder", true, { "notes.txt", "album" }, { "album", "notes.txt" } },
        { "a folder alone", true, { "album" }, { "album" } },
        { "one folder, one allowed", false, { "album" }, { "album" } },
        { "two files", true, { "notes.txt", "other.txt" }, { "notes.txt", "other.txt" } },
        { "cancelled", true, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        bool answered = false;
        answer_dialog(c.selected, &answered);
        QStringList got = vh::ui::choose_files_and_folders("Upload", c.multiple, QString::fromStdString(folder.root.string()));
        EXPECT_TRUE(answered);
        std::vector<std::string> paths;
        for (const QString& p : got)
            paths.push_back(fs::path(p.toStdString()).lexically_relative(folder.root).string());
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, c.chosen);
    }
}

} // namespace
