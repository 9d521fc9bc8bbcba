// The SFTP tab end to end: the real set-up in the harness against the reference server and the sshd fixture. The
// right pane picks the saved host (answering its host-key question), and files go up, come down, are renamed,
// created and deleted through the toolbar, the keys and the delete question; failures show their toasts.
#include "app/accounts/session_manager.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/sftp/sftp_view.h"
#include "app/ssh/entries.h"
#include "app/tabs/tab_manager.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/testing/local_home.h"
#include "app/testing/sftp_tab.h"
#include "app/vault/vault_items.h"
#include "app/workspace/main_shell.h"
#include "ui/test/fake_platform.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class SftpJourney : public LocalHomeJourney {
protected:
    void SetUp() override
    {
        LocalHomeJourney::SetUp();
        remote = root / "remote";
        fs::create_directories(remote);
        write_file(local / "notes.txt", "local notes\n");
        write_file(remote / "remote.log", "remote log\n");
    }

    fs::path remote;
};

// The picker chooses on a double click; one click only marks the row.
void double_click_text(AppHarness& h, std::string_view text)
{
    auto at = h.find_text(text);
    ASSERT_TRUE(at) << text;
    h.test_app().simulate_click(h.window(), at->center(), {}, 2);
}

// The centre of the row that shows `name` in a pane, as drawn.
bool shows_row(AppHarness& h, const ui::Entity<SftpView>& view, PaneIndex pane, std::string_view name)
{
    return row_point(h, view, pane, name).has_value();
}

void right_click(AppHarness& h, ui::Point at)
{
    h.test_app().simulate_mouse_down(h.window(), at, ui::MouseButton::Right);
    h.test_app().simulate_mouse_up(h.window(), at, ui::MouseButton::Right);
    h.pump_for(150ms);
}

} // namespace

TEST_F(SftpJourney, BrowseUploadDownloadRenameCreateAndDeleteOnTheSavedHost)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "sftpuser"));
    ASSERT_NE(h.sshd(), nullptr);
    Uuid key_id = save_fixture_host(h, "fixture").key_id;

    // A group with a host of its own: listed under the group when it is opened in place, alone once entered.
    Uuid lab = put_item(h, VaultItemKind::SshHostGroup, json::to_value(SshHostGroup { "Lab", HostGroupColor::Green }));
    SshHost lab_box;
    lab_box.name = "lab-box";
    lab_box.hostname = "lab.example.test";
    lab_box.port = 2022;
    lab_box.group_id = lab;
    lab_box.auth.value = SshHostAuth::Key { key_id, "lab" };
    put_item(h, VaultItemKind::SshHost, json::to_value(lab_box));

    open_sftp_tab(h);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "notes.txt") && drawn(h, "fixture") && drawn(h, "Lab"); }, 20s, "both panes"));
    EXPECT_TRUE(drawn(h, "All Hosts") && drawn(h, "Name") && drawn(h, "Address"));
    EXPECT_FALSE(drawn(h, "lab-box"));
    h.click_id("sftp-right-picker-expand-" + lab.to_string());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "lab-box"); }, 10s, "group opened in place"));
    h.screenshot("sftp-host-picker-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("sftp-host-picker-light");
    h.set_appearance(ui::Appearance::Dark);
    ASSERT_NO_FATAL_FAILURE(double_click_text(h, "Lab"));
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("sftp-right-picker-crumb-" + lab.to_string()).has_value(); }, 10s, "group crumb"));
    EXPECT_TRUE(drawn(h, "lab-box"));
    EXPECT_FALSE(drawn(h, "fixture"));
    h.click_id("sftp-right-picker-crumb-root");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "fixture"); }, 10s, "back at the top level"));

    // Choosing the host asks about its key; the answer goes to this pane's session.
    ASSERT_NO_FATAL_FAILURE(double_click_text(h, "fixture"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Accept & Save"); }, 30s, "host-key question"));
    h.click_text("Accept & Save");
    auto view = sftp_view(h.app());
    ASSERT_TRUE(view);
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; }, 30s,
                             "remote home listed"));

    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, remote.string(), cx); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "remote.log"); }, 20s, "remote folder"));
    h.screenshot("sftp-two-panes-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("sftp-two-panes-light");
    h.set_appearance(ui::Appearance::Dark);

    // The header: the filter folded up beside the actions menu. A click unfolds it; typing filters the rows;
    // Escape clears it and leaves it, so it folds up again.
    auto filter = h.find_id("sftp-right-filter");
    ASSERT_TRUE(filter);
    EXPECT_FLOAT_EQ(filter->size.width, 68);
    h.click_id("sftp-right-filter");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("sftp-right-filter")->size.width > 167.5f; }, 5s, "filter unfolded"));
    h.type("zzz");
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "remote.log"); }, 5s, "filtered"));
    h.keys("escape");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "remote.log") && h.find_id("sftp-right-filter")->size.width < 68.5f; }, 5s,
                             "filter cleared and folded"));
    EXPECT_EQ(view->read(h.app()).pane(1).filter, "");

    // Upload: the local file's row menu sends it to the remote folder, under its own name only once complete.
    right_click(h, *row_point(h, *view, 0, "notes.txt"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Upload"); }, 10s, "row menu with Upload"));
    h.click_text("Upload");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Uploaded") || drawn(h, "Uploading"); }, 20s, "transfer toast"));
    h.screenshot("sftp-transfer-toast-dark");
    ASSERT_TRUE(h.wait_until([&] { return read_file(remote / "notes.txt") == "local notes\n"; }, 30s, "uploaded file"));

    // Download.
    right_click(h, *row_point(h, *view, 1, "remote.log"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Download"); }, 10s, "row menu with Download"));
    h.click_text("Download");
    ASSERT_TRUE(h.wait_until([&] { return read_file(local / "remote.log") == "remote log\n"; }, 30s, "downloaded file"));

    // This computer's ".." row is shown in the file manager.
    std::string up = fs::path(view->read(h.app()).pane(0).model.folder()).parent_path().string();
    auto parent_row = h.find_id("sftp-left-row-" + up);
    ASSERT_TRUE(parent_row);
    right_click(h, parent_row->center());
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Reveal in file manager"); }, 10s, "parent menu"));
    h.click_text("Reveal in file manager");
    ASSERT_FALSE(h.test_app().platform().revealed_paths.empty());
    EXPECT_EQ(h.test_app().platform().revealed_paths.back(), up);

    // New folder from the actions menu: it shows at once in its name box, holding its name, and takes the typing.
    h.click_id("sftp-right-actions-trigger");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "New Folder") && drawn(h, "Show Hidden Files") && drawn(h, "Upload…"); },
                             10s, "actions menu"));
    h.screenshot("sftp-actions-menu-dark");
    h.click_text("New Folder");
    std::string new_folder = (remote / "New Folder").string();
    ASSERT_TRUE(h.wait_until([&] { return fs::is_directory(remote / "New Folder")
                                          && h.find_id("sftp-right-rename-" + new_folder).has_value(); },
                             20s, "new folder in its name box"));
    EXPECT_EQ(view->read(h.app()).pane(1).name_input.read(h.app()).text.str(), "New Folder");
    // The default name is selected: typing replaces it.
    h.type("docs");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return fs::is_directory(remote / "docs") && drawn(h, "docs"); }, 20s, "renamed folder"));
    EXPECT_FALSE(fs::exists(remote / "New Folder"));
    EXPECT_FALSE(fs::exists(remote / "New Folderdocs"));

    // An expanded folder renamed by F2 stays expanded and selected, under its new name; nothing is listed again.
    write_file(remote / "docs" / "inside.txt", "inside\n");
    h.click_id("sftp-right-expand-" + (remote / "docs").string());
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 1, "inside.txt"); }, 20s, "folder expanded"));
    h.click_at(*row_point(h, *view, 1, "docs"));
    h.keys("f2");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("sftp-right-rename-" + (remote / "docs").string()).has_value(); }, 10s,
                             "rename box"));
    EXPECT_EQ(view->read(h.app()).pane(1).name_input.read(h.app()).text.str(), "docs");
    h.keys("ctrl-a");
    h.type("papers");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return fs::is_directory(remote / "papers") && shows_row(h, *view, 1, "papers"); }, 20s,
                             "renamed expanded folder"));
    EXPECT_TRUE(shows_row(h, *view, 1, "inside.txt"));
    EXPECT_TRUE(view->read(h.app()).pane(1).model.expanded_folders().contains((remote / "papers").string()));
    EXPECT_TRUE(view->read(h.app()).pane(1).model.selection().contains((remote / "papers").string()));

    // A rename onto a taken name leaves both entries as they were and says why.
    h.click_at(*row_point(h, *view, 1, "papers"));
    h.keys("f2");
    h.pump_for(200ms);
    h.keys("ctrl-a");
    h.type("remote.log");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Could not rename"); }, 20s, "rename refused"));
    EXPECT_TRUE(fs::is_directory(remote / "papers"));
    EXPECT_EQ(read_file(remote / "remote.log"), "remote log\n");

    // Permissions through the dialog: one bit ticked, saved; the toast says so and the mode is on disk.
    fs::permissions(remote / "remote.log", fs::perms(0644), fs::perm_options::replace);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.refresh_pane(1, cx); });
    h.pump_for(500ms);
    right_click(h, *row_point(h, *view, 1, "remote.log"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Permissions…"); }, 10s, "row menu for permissions"));
    h.click_text("Permissions…");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("perm-Execute-0").has_value(); }, 10s, "permissions dialog"));
    h.click_id("perm-Execute-0");
    h.pump_for(100ms);
    // The download's and the refused rename's toasts lie over the dialog's buttons and take the pointer there: the
    // user waits for them to go, the pointer resting on the dialog.
    h.hover_at(h.find_text("Numeric mode")->center());
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Could not rename") && !drawn(h, "Downloaded"); }, 20s,
                             "the earlier toasts gone"));
    h.click_text("Save permissions");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Permissions updated") && drawn(h, "1 item"); }, 20s, "success toast"));
    h.screenshot("sftp-permissions-updated-dark");
    EXPECT_EQ(fs::status(remote / "remote.log").permissions() & fs::perms::mask, fs::perms(0744));

    // Delete asks first.
    h.click_at(*row_point(h, *view, 1, "papers"));
    h.keys("delete");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Delete folder?"); }, 20s, "delete question"));
    h.screenshot("sftp-delete-question-dark");
    h.click_text("Delete");
    ASSERT_TRUE(h.wait_until([&] { return !fs::exists(remote / "papers"); }, 20s, "deleted folder"));

    // The command palette over the SFTP tab: no terminal is active, so it offers no snippets; its host page opens
    // the saved host's terminal tab beside the browser.
    auto tabs = h.app().global<TabManagerGlobal>().manager;
    auto fixture_tab = [&] {
        for (const auto& tab : tabs.read(h.app()).tabs())
            if (tab.title == "fixture")
                return true;
        return false;
    };
    EXPECT_FALSE(fixture_tab());
    h.keys("ctrl-shift-p");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Connect to host..."); }, 10s, "palette over the SFTP tab"));
    EXPECT_FALSE(drawn(h, "Run snippet..."));
    h.keys("enter");
    h.pump_for(200ms);
    h.type("fixt");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "fixture") && !drawn(h, "Connect to host..."); }, 10s, "host page"));
    h.keys("enter");
    ASSERT_TRUE(h.wait_until(fixture_tab, 20s, "the host's terminal tab"));
}

TEST_F(SftpJourney, DragsMenusKeysAndCopiesBetweenTwoHosts)
{
    fs::create_directories(local / "tree" / "empty");
    write_file(local / "tree" / "a.txt", "tree file\n");
    write_file(root / "outside.txt", "from the desktop\n");
    write_file(root / "picked.txt", "picked in the upload dialog\n");
    fs::create_directories(root / "album" / "later");
    write_file(root / "album" / "song.txt", "a picked folder\n");
    fs::path other = root / "other";
    fs::create_directories(other);

    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "sftpuser"));
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(1, remote.string(), cx); });
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 1, "remote.log") && shows_row(h, *view, 0, "tree"); }, 20s,
                             "both listings"));

    // A folder dragged from this computer onto the host's pane goes up with its empty folder.
    auto body = h.find_id("sftp-right-pane-body");
    ASSERT_TRUE(body);
    // By the pane's left edge: the toasts stand at the window's bottom right and take the pointer where they lie.
    ui::Point empty_area { body->origin.x + 12, body->origin.y + body->size.height - 20 };
    // As a user's pointer would, it rests on the row for a few frames before pressing.
    auto tree_row = row_point(h, *view, 0, "tree");
    ASSERT_TRUE(tree_row);
    h.hover_at(*tree_row);
    h.pump_for(200ms);
    h.test_app().simulate_drag(h.window(), *row_point(h, *view, 0, "tree"), empty_area);
    ASSERT_TRUE(h.wait_until([&] { return read_file(remote / "tree" / "a.txt") == "tree file\n"
                                          && fs::is_directory(remote / "tree" / "empty"); },
                             30s, "uploaded tree"));

    // A file dropped from the desktop; the same name again is refused and the first copy stays.
    ASSERT_TRUE(h.test_app().simulate_external_drop(h.window(), empty_area, { (root / "outside.txt").string() }));
    ASSERT_TRUE(h.wait_until([&] { return read_file(remote / "outside.txt") == "from the desktop\n"; }, 30s, "dropped file"));
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 1, "outside.txt"); }, 20s, "dropped file listed"));
    write_file(root / "outside.txt", "a second version\n");
    ASSERT_TRUE(h.test_app().simulate_external_drop(h.window(), empty_area, { (root / "outside.txt").string() }));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Could not upload"); }, 30s, "clash refused"));
    EXPECT_EQ(read_file(remote / "outside.txt"), "from the desktop\n");

    // The row menu of a host's entry, next to this computer.
    right_click(h, *row_point(h, *view, 1, "remote.log"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Copy Address") && drawn(h, "Permissions…"); }, 10s, "row menu"));
    EXPECT_TRUE(drawn(h, "Download"));
    EXPECT_TRUE(drawn(h, "Download…"));
    EXPECT_FALSE(drawn(h, "Reveal in file manager"));
    h.screenshot("sftp-row-menu-dark");
    h.click_text("Copy Path");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Path copied"); }, 10s, "copy toast"));
    EXPECT_EQ(h.test_app().platform().clipboard, (remote / "remote.log").string());
    right_click(h, *row_point(h, *view, 1, "remote.log"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Copy Address"); }, 10s, "row menu again"));
    h.click_text("Copy Address");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Address copied"); }, 10s, "address toast"));
    EXPECT_EQ(h.test_app().platform().clipboard, h.sshd()->host() + ":" + std::to_string(h.sshd()->port()));
    right_click(h, *row_point(h, *view, 1, "remote.log"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Download"); }, 10s, "row menu for download"));
    h.click_text("Download");
    ASSERT_TRUE(h.wait_until([&] { return read_file(local / "remote.log") == "remote log\n"; }, 30s, "downloaded by the menu"));

    // The pane menu's Upload… asks for files and folders and sends them into the pane's folder, a folder as a tree.
    h.test_app().platform().scripted_prompt_answers.push_back(
        std::vector<std::string> { (root / "picked.txt").string(), (root / "album").string() });
    right_click(h, empty_area);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Upload…") && drawn(h, "Show Hidden Files"); }, 10s, "pane menu"));
    EXPECT_TRUE(drawn(h, "Copy Address"));
    h.click_text("Upload…");
    ASSERT_TRUE(h.wait_until([&] { return read_file(remote / "picked.txt") == "picked in the upload dialog\n"
                                          && read_file(remote / "album" / "song.txt") == "a picked folder\n"
                                          && fs::is_directory(remote / "album" / "later"); },
                             30s, "picked file and folder uploaded"));
    ASSERT_FALSE(h.test_app().platform().prompts.empty());
    const ui::PathPromptOptions& asked = h.test_app().platform().prompts.back();
    EXPECT_TRUE(asked.files && asked.directories && asked.multiple);
    EXPECT_EQ(asked.prompt, "Upload");
    // The pane lists it (a row above remote.log) before the next click aims at a row.
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "picked.txt"); }, 10s, "uploaded file listed"));

    // The row menu opens the permissions dialog for the entry.
    right_click(h, *row_point(h, *view, 1, "remote.log"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Permissions…"); }, 10s, "row menu for permissions"));
    h.click_text("Permissions…");
    ASSERT_TRUE(h.wait_until([&] { return h.find_id("permissions-dialog").has_value(); }, 10s, "permissions dialog"));
    h.screenshot("sftp-permissions-dialog-dark");
    h.keys("escape");
    ASSERT_TRUE(h.wait_until([&] { return !h.find_id("permissions-dialog").has_value(); }, 10s, "permissions dialog closed"));

    // The permissions dialog's save: mode and group of the host's file.
    PermissionChange change;
    change.mode = 0640;
    change.group_id = static_cast<uint32_t>(::getgid());
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
        v.save_permissions(1, { (remote / "remote.log").string() }, change, cx);
    });
    ASSERT_TRUE(h.wait_until([&] { return (fs::status(remote / "remote.log").permissions() & fs::perms::mask) == fs::perms(0640); },
                             20s, "mode changed"));

    // A move within the pane: the file dropped on a folder row goes into it; the folder, open in the tree, is
    // listed again and shows it.
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 1, "picked.txt"); }, 20s, "picked file listed"));
    h.click_id("sftp-right-expand-" + (remote / "tree").string());
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 1, "a.txt"); }, 20s, "folder expanded"));
    h.test_app().simulate_drag(h.window(), *row_point(h, *view, 1, "picked.txt"), *row_point(h, *view, 1, "tree"));
    ASSERT_TRUE(h.wait_until([&] { return fs::exists(remote / "tree" / "picked.txt") && !fs::exists(remote / "picked.txt"); },
                             30s, "moved into the folder"));
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 1, "picked.txt")
                                          && view->read(h.app()).pane(1).row_index.contains((remote / "tree" / "picked.txt").string()); },
                             20s, "moved file listed in the open folder"));
    h.click_id("sftp-right-expand-" + (remote / "tree").string());
    ASSERT_TRUE(h.wait_until([&] { return !shows_row(h, *view, 1, "a.txt"); }, 20s, "folder collapsed"));

    // Keys on this computer's pane: down moves the focus, right expands the folder, delete asks first.
    h.click_at(*row_point(h, *view, 0, "notes.txt"));
    h.keys("delete");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Delete file?"); }, 10s, "delete question by key"));
    h.click_text("Delete");
    ASSERT_TRUE(h.wait_until([&] { return !fs::exists(local / "notes.txt"); }, 20s, "deleted by key"));
    ASSERT_TRUE(h.wait_until([&] { return !shows_row(h, *view, 0, "notes.txt") && shows_row(h, *view, 0, "tree"); }, 20s,
                             "listing after the delete"));
    // The delete question closes with a short animation that takes presses meanwhile: click until the row is focused.
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Delete file?"); }, 10s, "question closed"));
    for (int i = 0; i < 10 && view->read(h.app()).pane(0).model.focus() != (local / "tree").string(); ++i) {
        h.click_at(*row_point(h, *view, 0, "tree"));
        h.pump_for(300ms);
    }
    ASSERT_EQ(view->read(h.app()).pane(0).model.focus(), (local / "tree").string());
    h.keys("right");
    ASSERT_TRUE(h.wait_until([&] { return shows_row(h, *view, 0, "a.txt") && shows_row(h, *view, 0, "empty"); }, 20s,
                             "expanded by key"));
    h.keys("left");
    ASSERT_TRUE(h.wait_until([&] { return !shows_row(h, *view, 0, "a.txt"); }, 20s, "collapsed by key"));
    h.keys("ctrl-a");
    h.pump_for(100ms);
    EXPECT_GE(view->read(h.app()).pane(0).model.selection().size(), 2u);
    h.keys("escape");
    h.pump_for(100ms);
    EXPECT_TRUE(view->read(h.app()).pane(0).model.selection().empty());

    // Host to host: the left pane on the same saved host, another folder; the tree is copied across.
    h.click_id("sftp-left-title");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "This computer"); }, 10s, "left host picker"));
    auto left_host = h.find_id("sftp-left");
    ASSERT_TRUE(left_host);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
        for (const auto& e : h.app().global<VaultItems>().hosts())
            v.connect_pane(0, e.id, cx);
    });
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(0).state.status == SftpPaneStatus::Ready; }, 30s,
                             "left pane on the host (key saved: no question)"));
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, other.string(), cx); });
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).pane(0).model.folder() == other.string()
                                          && !view->read(h.app()).pane(0).model.pending_folder(); },
                             20s, "other folder"));
    h.click_at(*row_point(h, *view, 1, "tree"));
    right_click(h, *row_point(h, *view, 1, "tree"));
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Copy to other pane"); }, 10s, "two-host menu"));
    h.screenshot("sftp-two-hosts-menu-dark");
    h.click_text("Copy to other pane");
    ASSERT_TRUE(h.wait_until([&] { return read_file(other / "tree" / "a.txt") == "tree file\n"
                                          && fs::is_directory(other / "tree" / "empty")
                                          && fs::exists(other / "tree" / "picked.txt"); },
                             60s, "tree copied between the hosts"));
    EXPECT_TRUE(fs::exists(remote / "tree" / "a.txt")); // a copy leaves the source

    // The connections drop (the server's per-connection processes end): both panes say so.
    std::ifstream pid_file(h.sshd()->dir() / "sshd.pid");
    std::string listener;
    pid_file >> listener;
    ASSERT_FALSE(listener.empty());
    ASSERT_EQ(std::system(("pkill -TERM -P " + listener).c_str()), 0);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Disconnected from host"); }, 30s, "dropped connection shown"));
    h.screenshot("sftp-disconnected-dark");
}

namespace {

bool any_temporary(const fs::path& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().ends_with(".part"))
            return true;
    return false;
}

} // namespace

// A download of account A runs while the user switches to account B by the account menu: B's workspace shows
// nothing of it, it ends (its partial file goes) and A is told when A is back in front. Then A forgets itself with
// another download running against a server that stopped answering: the connection ends at once, not at the
// reply time-out, and no toast of A's transfer shows afterwards.
TEST_F(SftpJourney, ASwitchTellsTheAccountOfItsStoppedTransferAndForgetEndsItAtOnce)
{
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    // B signs up first: the menu's switch to it then comes at once, well within the engine's reply time-out while
    // the server is held (B's sign-up in between could outlast it on a slow machine).
    std::vector<Uuid> accounts;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "otheruser", "transferring" }, accounts));
    const Uuid account_b = accounts[0], account_a = accounts[1];
    {
        std::ofstream big(h.sshd()->home() / "big.bin", std::ios::binary);
    }
    fs::resize_file(h.sshd()->home() / "big.bin", uint64_t { 1 } << 30);
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    Uuid host_id = *view->read(h.app()).connection(1).host_id;
    const std::string big = (h.sshd()->home() / "big.bin").string();
    auto download = [&] {
        view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
            SftpDrag drag;
            drag.from = 1;
            drag.items = { SftpItem { big, false } };
            v.drop_entries_on_folder(drag, 0, local.string(), h.window(), cx);
        });
        return h.wait_until([&] { return partial_file(local, "big.bin").has_value(); }, 30s, "the download under way");
    };
    ASSERT_TRUE(download());
    // Held until the switch, so that it is still running then however slow the machine.
    signal_fixture_sftp_servers(h, SIGSTOP);
    EXPECT_TRUE(drawn(h, "Downloading"));

    // The menu's switch to another account.
    auto switched = switch_account(h.app(), account_b);
    bool ended = switched && h.wait_until([&] { return active_account_id(h.app()) == account_b && !any_temporary(local); },
                                          10s, "A's download ended");
    signal_fixture_sftp_servers(h, SIGCONT);
    ASSERT_TRUE(switched.has_value());
    ASSERT_TRUE(ended);
    h.pump_for(1s);
    for (const char* text : { "Downloading", "big.bin", "Transfer stopped", "Downloaded", "Could not download" })
        EXPECT_FALSE(drawn(h, text)) << text << " in B's workspace";
    EXPECT_FALSE(fs::exists(local / "big.bin"));

    ASSERT_TRUE(switch_account(h.app(), account_a).has_value());
    ASSERT_TRUE(h.wait_until([&] { return active_account_id(h.app()) == account_a && drawn(h, "Transfer stopped"); }, 30s,
                             "A told of its stopped download"));
    // The message may wrap over two lines.
    std::string texts;
    for (const auto& t : h.drawn_texts())
        texts += t + " ";
    EXPECT_NE(texts.find("big.bin was stopped when you switched"), std::string::npos) << texts;
    h.screenshot("sftp-transfer-stopped-dark");

    // Forget while the server holds every reply of a running download.
    open_sftp_tab(h);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host_id, cx); });
    ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; }, 30s,
                             "A's host listed again"));
    ASSERT_TRUE(download());
    signal_fixture_sftp_servers(h, SIGSTOP);
    ASSERT_TRUE(forget_current_account(h.app()).has_value());
    // Well before the 30 s the engine waits for a reply.
    bool closed = h.wait_until([&] { return h.sshd()->connections() == 0; }, 10s, "A's connection closed");
    signal_fixture_sftp_servers(h, SIGCONT);
    EXPECT_TRUE(closed);
    ASSERT_TRUE(h.wait_until([&] { return !any_temporary(local); }, 40s, "the forgotten download's partial file gone"));
    h.pump_for(1s);
    for (const char* text : { "Downloading", "big.bin", "Transfer stopped", "Downloaded", "Could not download" })
        EXPECT_FALSE(drawn(h, text)) << text << " after Forget";
}
