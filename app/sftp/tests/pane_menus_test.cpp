/*
 * Compares the entries of the SFTP panes' row, parent, pane and actions menus, and the two
 * clipboard texts, with complete expected lists. The inputs are plain PaneMenuInput values, so no
 * window or session is started. One helper turns a menu into strings, which makes a changed icon,
 * label, order or separator show up as a plain difference between two lists. The tables begin from
 * a base input and change a field or two per case, so a failing case points at the condition that
 * decides an entry.
 */
#include "app/sftp/pane_menus.h"

#include <gtest/gtest.h>

using namespace vh::app;

namespace {

// The menu as "icon:label" lines, "-" for a separator; a destructive entry ends in "!".
std::vector<std::string> menu_lines(const std::vector<PaneMenuEntry>& entries)
{
    std::vector<std::string> out;
    // The colon is written even when an entry has no icon, which is why the expected lists hold
    // lines such as ":Copy Name". A separator is reduced to "-" before its icon and label are
    // looked at.
    for (const auto& e : entries)
        out.push_back(e.separator ? std::string("-") : e.icon + ":" + e.label + (e.destructive ? "!" : ""));
    return out;
}

} // namespace

TEST(SftpPaneMenus, RowMenuFollowsBothPanes)
{
    // The source stays at its default, and the expected lists show that this means a pane on this
    // computer.
    PaneMenuInput local_file;
    local_file.focused_is_folder = false;
    // The other pane's fields keep their defaults here, so unless a case changes them this row
    // sits opposite a pane on this computer.
    PaneMenuInput remote_row;
    remote_row.source = SftpPaneSource::SavedHost;
    remote_row.has_host = true;
    remote_row.focused_is_folder = true;

    struct Case {
        const char* name;
        PaneMenuInput in;
        std::vector<std::string> want;
    };
    // The input is taken by value, so a case changes its own copy and the two base inputs stay as
    // they were for the cases after it. The change is an auto parameter because each lambda has a
    // type of its own.
    auto with = [](PaneMenuInput in, auto change) {
        change(in);
        return in;
    };
    // The cases mostly differ in the transfer entries. A local row gets Upload opposite a ready
    // host, "Copy to other pane" opposite another local pane, and neither while the other host is
    // still connecting. A remote row swaps the plain Download for "Copy to other pane" once the
    // other pane is a ready host. With all targets busy, the closing Delete gives way to Cancel,
    // which is not marked destructive.
    const std::vector<Case> cases = {
        { "local file, other pane a connected host",
          with(local_file, [](auto& i) { i.other_source = SftpPaneSource::SavedHost, i.other_ready = true; }),
          { "compose:Edit", "-", "copy:Copy Path", ":Copy Name", "pen-writing:Rename", "upload:Upload",
            "finder:Reveal in file manager", "-", "trash:Delete!" } },
        { "remote folder, other pane this computer", remote_row,
          { "folder-open:Open", "-", "copy:Copy Path", ":Copy Name", ":Copy Address", "pen-writing:Rename",
            "lock:Permissions…", "import:Download", "import:Download…", "-", "trash:Delete!" } },
        // A folder asked for is always offered; the other pane's folder only while it lists this computer.
        { "remote, other pane picking a host: only the folder asked for",
          with(remote_row, [](auto& i) { i.other_picker_open = true; }),
          { "folder-open:Open", "-", "copy:Copy Path", ":Copy Name", ":Copy Address", "pen-writing:Rename",
            "lock:Permissions…", "import:Download…", "-", "trash:Delete!" } },
        { "remote, other pane without a source yet",
          with(remote_row, [](auto& i) { i.other_source = SftpPaneSource::ChoosingHost; }),
          { "folder-open:Open", "-", "copy:Copy Path", ":Copy Name", ":Copy Address", "pen-writing:Rename",
            "lock:Permissions…", "import:Download…", "-", "trash:Delete!" } },
        { "two hosts", with(remote_row, [](auto& i) { i.other_source = SftpPaneSource::SavedHost, i.other_ready = true; }),
          { "folder-open:Open", "-", "copy:Copy Path", ":Copy Name", ":Copy Address", "pen-writing:Rename",
            "lock:Permissions…", "import:Download…", "copy:Copy to other pane", "-", "trash:Delete!" } },
        { "two hosts, the other still connecting",
          with(remote_row, [](auto& i) { i.other_source = SftpPaneSource::SavedHost; }),
          { "folder-open:Open", "-", "copy:Copy Path", ":Copy Name", ":Copy Address", "pen-writing:Rename",
            "lock:Permissions…", "import:Download…", "-", "trash:Delete!" } },
        { "both local", local_file,
          { "compose:Edit", "-", "copy:Copy Path", ":Copy Name", "pen-writing:Rename", "copy:Copy to other pane",
            "finder:Reveal in file manager", "-", "trash:Delete!" } },
        { "other host still connecting", with(local_file, [](auto& i) { i.other_source = SftpPaneSource::SavedHost; }),
          { "compose:Edit", "-", "copy:Copy Path", ":Copy Name", "pen-writing:Rename",
            "finder:Reveal in file manager", "-", "trash:Delete!" } },
        { "no focused row reads Edit; busy targets cancel",
          with(local_file, [](auto& i) { i.focused_is_folder.reset(), i.all_targets_busy = true; }),
          { "compose:Edit", "-", "copy:Copy Path", ":Copy Name", "pen-writing:Rename", "copy:Copy to other pane",
            "finder:Reveal in file manager", "-", "xmark:Cancel" } },
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since the comparison below is the same statement
        // for the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menu_lines(row_menu_entries(c.in)), c.want);
    }
}

TEST(SftpPaneMenus, ParentAndPaneMenus)
{
    PaneMenuInput local;
    PaneMenuInput remote;
    remote.source = SftpPaneSource::SavedHost;
    remote.has_host = true;
    EXPECT_EQ(menu_lines(parent_menu_entries(local)),
              (std::vector<std::string> { "folder-open:Open", "copy:Copy Path", "finder:Reveal in file manager" }));
    // A host's folder has no "Reveal in file manager", because the file manager shows folders of
    // this computer.
    EXPECT_EQ(menu_lines(parent_menu_entries(remote)), (std::vector<std::string> { "folder-open:Open", "copy:Copy Path" }));
    EXPECT_EQ(menu_lines(pane_menu_entries(remote)),
              (std::vector<std::string> { "file:New File", "folder-plus:New Folder", "upload:Upload…", "-", "copy:Copy Path",
                                          ":Copy Address", "-", "eye-2:Show Hidden Files", "refresh-clockwise:Refresh" }));
    // The label tells what a click will do, not the present state: with hidden files shown the
    // entry reads "Hide Hidden Files" and carries the slashed icon.
    local.show_hidden = true;
    EXPECT_EQ(menu_lines(pane_menu_entries(local)),
              (std::vector<std::string> { "file:New File", "folder-plus:New Folder", "-", "copy:Copy Path",
                                          "finder:Reveal in file manager", "-", "eye-2-slash:Hide Hidden Files",
                                          "refresh-clockwise:Refresh" }));
}

TEST(SftpPaneMenus, CopiedTexts)
{
    struct Case {
        std::vector<std::string> paths;
        std::string paths_text, names_text;
    };
    // Entries are joined by a newline with none at the end, and an empty list gives an empty text.
    // The root "/" has no name, so it is left out of the names without leaving a blank line: "/"
    // and "/srv/x" give just "x". The byte 0xff is not valid UTF-8 and becomes U+FFFD, written
    // here as its three bytes ef bf bd.
    const std::vector<Case> cases = {
        { { "/srv/a.txt", "/srv/logs" }, "/srv/a.txt\n/srv/logs", "a.txt\nlogs" },
        { {}, "", "" },
        { { "/", "/srv/x" }, "/\n/srv/x", "x" },
        { { "/srv/bad\xff" }, "/srv/bad\xef\xbf\xbd", "bad\xef\xbf\xbd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths_text);
        EXPECT_EQ(joined_paths(c.paths), c.paths_text);
        EXPECT_EQ(joined_names(c.paths), c.names_text);
    }
}

TEST(SftpPaneMenus, ActionsMenuOffersUploadOnHostPanesAndFollowsTheHiddenSwitch)
{
    PaneMenuInput local;
    PaneMenuInput host;
    // Setting the source alone is enough for "Upload…" to appear in this menu; has_host is left
    // unset.
    host.source = SftpPaneSource::SavedHost;
    PaneMenuInput hidden_shown;
    hidden_shown.show_hidden = true;
    struct Case {
        const char* name;
        PaneMenuInput in;
        std::vector<std::string> want;
    } cases[] = {
        { "this computer", local,
          { "file:New File", "folder-plus:New Folder", "eye-2:Show Hidden Files", "refresh-clockwise:Refresh" } },
        { "saved host", host,
          { "file:New File", "folder-plus:New Folder", "upload:Upload…", "eye-2:Show Hidden Files", "refresh-clockwise:Refresh" } },
        { "hidden files shown", hidden_shown,
          { "file:New File", "folder-plus:New Folder", "eye-2-slash:Hide Hidden Files", "refresh-clockwise:Refresh" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menu_lines(toolbar_menu_entries(c.in)), c.want);
    }
}
