#include "ui/private/files_and_folders_dialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QListView>

namespace vh::ui {

namespace {

class FilesAndFoldersDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QStringList chosen;

    void accept() override
    {
        // The dialog's own accept leaves folders out of a choice of files and enters a selected folder instead;
        // the selection of its list (the detail view shares it) is what the user chose.
        QStringList picked;
        if (auto* list = findChild<QListView*>("listView"); list && list->selectionModel())
            for (const QModelIndex& row : list->selectionModel()->selectedRows())
                picked << row.data(QFileSystemModel::FilePathRole).toString();
        picked.removeAll(QString());
        if (picked.isEmpty()) {
            // A name typed without a selection: the dialog checks it as it does any choice of files.
            QFileDialog::accept();
            chosen = selectedFiles();
            return;
        }
        chosen = picked;
        QDialog::accept();
    }
};

} // namespace

QStringList choose_files_and_folders(const QString& title, bool multiple, const QString& start_folder)
{
    FilesAndFoldersDialog dialog(nullptr, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!start_folder.isEmpty())
        dialog.setDirectory(start_folder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen;
}

} // namespace vh::ui
