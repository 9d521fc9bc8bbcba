// The picker for a prompt that allows files and folders together. Linux's native pickers choose one kind or the
// other, so such a prompt runs Qt's own file dialog, whose Open takes every selected entry as it is: a selected
// folder is chosen, not entered. Used by the Qt platform's path prompt.
#pragma once

#include <QString>
#include <QStringList>

namespace vh::ui {

// Runs the dialog modally from `start_folder` (where Qt's dialogs start when it is empty); the chosen paths, or none
// when cancelled. With `multiple` off one entry can be chosen.
QStringList choose_files_and_folders(const QString& title, bool multiple, const QString& start_folder = {});

} // namespace vh::ui
