/*
 * Builds the entry lists of the pane menus from a snapshot of pane state, and the text that the
 * copy actions use. Each builder appends in display order and leaves out what does not apply,
 * rather than adding a disabled entry. Whether the pane shows a saved host decides most of the
 * differences: host panes get transfer entries, other panes get the file manager. The row menu
 * also looks at the other pane, because some of its entries send files there.
 */
#include "app/sftp/pane_menus.h"

#include "app/ssh/entries.h"

namespace vh::app {

namespace {

PaneMenuEntry item(const char* icon, const char* label, PaneMenuAction action)
{
    return PaneMenuEntry { false, icon, label, action, false };
}

// The action is only a filler, since the field has no empty value. Code that handles a chosen
// entry has to test `separator` before it reads `action`.
PaneMenuEntry separator() { return PaneMenuEntry { true, {}, {}, PaneMenuAction::OpenFocused, false }; }

// An open picker rules the other pane out whatever its source says.
bool other_usable(const PaneMenuInput& in) { return !in.other_picker_open && in.other_source != SftpPaneSource::ChoosingHost; }

} // namespace

std::vector<PaneMenuEntry> row_menu_entries(const PaneMenuInput& in)
{
    std::vector<PaneMenuEntry> out;
    bool remote = in.source == SftpPaneSource::SavedHost;
    // Without a focused row the entry reads Edit, as for a file. Both labels carry the same
    // action, so the difference between opening and editing is not in the entry itself.
    out.push_back(in.focused_is_folder.value_or(false) ? item("folder-open", "Open", PaneMenuAction::OpenFocused)
                                                       : item("compose", "Edit", PaneMenuAction::OpenFocused));
    out.push_back(separator());
    out.push_back(item("copy", "Copy Path", PaneMenuAction::CopySelectedPaths));
    out.push_back(item("", "Copy Name", PaneMenuAction::CopySelectedNames));
    if (in.has_host)
        out.push_back(item("", "Copy Address", PaneMenuAction::CopyAddress));
    out.push_back(item("pen-writing", "Rename", PaneMenuAction::Rename));
    if (remote)
        out.push_back(item("lock", "Permissions…", PaneMenuAction::Permissions));
    bool usable = other_usable(in);
    // Into the other pane's folder while it lists this computer; into a folder asked for, always.
    if (remote && usable && in.other_source == SftpPaneSource::ThisComputer)
        out.push_back(item("import", "Download", PaneMenuAction::CopyToOtherPane));
    if (remote)
        out.push_back(item("import", "Download…", PaneMenuAction::DownloadToFolder));
    // Sending to the other pane: only to a listing that is there to receive it.
    if (usable) {
        // CopyToOtherPane serves each direction and only the label differs. From this computer to
        // a ready host it reads Upload, from host to host Copy to other pane, and from a host to
        // this computer it was already added above as Download. A host that is not ready gets no
        // entry here.
        if (in.other_source == SftpPaneSource::SavedHost) {
            if (in.other_ready)
                out.push_back(remote ? item("copy", "Copy to other pane", PaneMenuAction::CopyToOtherPane)
                                     : item("upload", "Upload", PaneMenuAction::CopyToOtherPane));
        } else if (in.other_source == SftpPaneSource::ThisComputer && !remote) {
            out.push_back(item("copy", "Copy to other pane", PaneMenuAction::CopyToOtherPane));
        }
    }
    if (!remote)
        out.push_back(item("finder", "Reveal in file manager", PaneMenuAction::RevealFocused));
    out.push_back(separator());
    // Both labels share DeleteOrCancel, so the action alone does not tell which one the user saw.
    // With only some of the targets busy, the entry is Delete.
    if (in.all_targets_busy) {
        out.push_back(item("xmark", "Cancel", PaneMenuAction::DeleteOrCancel));
    } else {
        PaneMenuEntry del = item("trash", "Delete", PaneMenuAction::DeleteOrCancel);
        // item() leaves this flag false, so it has to be set afterwards.
        del.destructive = true;
        out.push_back(std::move(del));
    }
    return out;
}

// The parent row offers nothing that would change the folder above, and it copies the focused path
// instead of the selected ones.
std::vector<PaneMenuEntry> parent_menu_entries(const PaneMenuInput& in)
{
    std::vector<PaneMenuEntry> out;
    out.push_back(item("folder-open", "Open", PaneMenuAction::OpenFocused));
    out.push_back(item("copy", "Copy Path", PaneMenuAction::CopyFocusedPath));
    if (in.source != SftpPaneSource::SavedHost)
        out.push_back(item("finder", "Reveal in file manager", PaneMenuAction::RevealFocused));
    return out;
}

std::vector<PaneMenuEntry> pane_menu_entries(const PaneMenuInput& in)
{
    std::vector<PaneMenuEntry> out;
    out.push_back(item("file", "New File", PaneMenuAction::NewFile));
    out.push_back(item("folder-plus", "New Folder", PaneMenuAction::NewFolder));
    if (in.source == SftpPaneSource::SavedHost)
        out.push_back(item("upload", "Upload…", PaneMenuAction::UploadFiles));
    out.push_back(separator());
    out.push_back(item("copy", "Copy Path", PaneMenuAction::CopyFolderPath));
    if (in.has_host)
        out.push_back(item("", "Copy Address", PaneMenuAction::CopyAddress));
    if (in.source != SftpPaneSource::SavedHost)
        out.push_back(item("finder", "Reveal in file manager", PaneMenuAction::RevealFolder));
    out.push_back(separator());
    // The label names what a click will do, not the present state: with hidden files shown it
    // reads Hide Hidden Files.
    out.push_back(in.show_hidden ? item("eye-2-slash", "Hide Hidden Files", PaneMenuAction::ToggleHidden)
                                 : item("eye-2", "Show Hidden Files", PaneMenuAction::ToggleHidden));
    out.push_back(item("refresh-clockwise", "Refresh", PaneMenuAction::Refresh));
    return out;
}

std::vector<PaneMenuEntry> toolbar_menu_entries(const PaneMenuInput& in)
{
    std::vector<PaneMenuEntry> out;
    out.push_back(item("file", "New File", PaneMenuAction::NewFile));
    out.push_back(item("folder-plus", "New Folder", PaneMenuAction::NewFolder));
    if (in.source == SftpPaneSource::SavedHost)
        out.push_back(item("upload", "Upload…", PaneMenuAction::UploadFiles));
    out.push_back(in.show_hidden ? item("eye-2-slash", "Hide Hidden Files", PaneMenuAction::ToggleHidden)
                                 : item("eye-2", "Show Hidden Files", PaneMenuAction::ToggleHidden));
    out.push_back(item("refresh-clockwise", "Refresh", PaneMenuAction::Refresh));
    return out;
}

std::string joined_paths(const std::vector<std::string>& paths)
{
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty())
            out += '\n';
        out += display_name(p);
    }
    return out;
}

std::string joined_names(const std::vector<std::string>& paths)
{
    std::string out;
    bool first = true;
    for (const auto& p : paths) {
        auto name = final_name(p);
        if (!name)
            continue;
        // The flag drops only after a name is written. If the first path has no final name and is
        // skipped, the text still starts without a blank line.
        if (!first)
            out += '\n';
        out += display_name(*name);
        first = false;
    }
    return out;
}

} // namespace vh::app
