// What a pane's three context menus hold (an entry row, the ".." row, the empty body) for the pane's current
// state: each entry's icon, label and the operation it calls. The menus change nothing themselves.
#pragma once

#include "app/sftp/moves.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::app {

enum class PaneMenuAction : uint8_t {
    OpenFocused,
    CopySelectedPaths,
    CopySelectedNames,
    CopyAddress,
    CopyFocusedPath,
    CopyFolderPath,
    Rename,
    Permissions,
    CopyToOtherPane,
    DownloadToFolder,
    UploadFiles,
    DeleteOrCancel,
    RevealFocused,
    RevealFolder,
    NewFile,
    NewFolder,
    ToggleHidden,
    Refresh,
};

struct PaneMenuEntry {
    bool separator = false;
    std::string icon; // empty: none
    std::string label;
    PaneMenuAction action = PaneMenuAction::OpenFocused;
    bool destructive = false; // drawn in its own colour
};

struct PaneMenuInput {
    SftpPaneSource source = SftpPaneSource::ThisComputer; // this pane
    bool has_host = false;                        // the connection holds a host record
    bool other_picker_open = false;
    SftpPaneSource other_source = SftpPaneSource::ThisComputer;
    bool other_ready = false;
    std::optional<bool> focused_is_folder; // none: no focused row
    bool all_targets_busy = false;         // at least one target and every one held by a transfer
    bool show_hidden = false;
};

std::vector<PaneMenuEntry> row_menu_entries(const PaneMenuInput& in);
std::vector<PaneMenuEntry> parent_menu_entries(const PaneMenuInput& in);
std::vector<PaneMenuEntry> pane_menu_entries(const PaneMenuInput& in);
// The header's actions menu: New File, New Folder, Upload… (host panes), the hidden-files switch, Refresh.
std::vector<PaneMenuEntry> toolbar_menu_entries(const PaneMenuInput& in);

// The menus' copy texts: the rows' paths, or their final names read as text, one a line.
std::string joined_paths(const std::vector<std::string>& paths);
std::string joined_names(const std::vector<std::string>& paths);

} // namespace vh::app
