// A pane's own actions in a window, on this computer's files: the header's filter and actions menu, renaming in
// place (an expanded folder stays open), new entries named in place, the keys' steps, and the editor's checks.
#include "app/context/app_phase.h"
#include "app/context/front_owner_watch.h"
#include "app/keybindings/sftp_keys.h"
#include "app/sftp/sftp_setup.h"
#include "app/sftp/sftp_view.h"
#include "app/sftp_editor/editor_window.h"
#include "app/sftp_editor/save_listener.h"
#include "app/sftp/tests/view_window.h"
#include "app/vault/vault_access.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vh::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct PaneWindow {
    fs::path root = fs::temp_directory_path() / ("sftp-actions-" + Uuid::new_v4().to_string());
    ui::test::TestApp t { ui::test::RealTime {} }; // local listings and operations run on the background executor
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    explicit PaneWindow(ui::Size size = { 1100, 640 }, VaultItems items = {})
    {
        fs::create_directories(root / "box");
        std::ofstream(root / "box" / "inside.txt") << "in";
        std::ofstream(root / "alpha.txt") << "a";
        std::ofstream(root / "beta.txt") << "b";
        t.app().bind_keys(sftp::key_bindings());
        primitives::single_line_input_bindings(t.app());
        auto w = test::open_sftp_view(t, size, std::move(items), true);
        view = w.view;
        window = w.window;
        update([&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, root.string(), cx); });
    }
    ~PaneWindow()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    template<typename F>
    void update(F f)
    {
        view->update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { f(v, cx); });
    }
    const SftpPane& pane() { return view->read(t.app()).pane(0); }
    bool until(const std::function<bool()>& done)
    {
        return t.wait_until(
            [&] {
                t.draw(*window);
                return done();
            },
            10s);
    }
    bool shows(const std::string& path) { return pane().row_index.contains(path); }
    std::string name_text() { return pane().name_input.read(t.app()).text.str(); }
    bool name_focused() { return pane().name_input.read(t.app()).focus_handle.is_focused(*window); }
    std::optional<ui::Bounds> at(const std::string& id) { return t.bounds_of(*window, id); }
};

TEST(SftpPaneActions, RenamingAnExpandedFolderKeepsItOpenAndSelectedUnderItsNewName)
{
    PaneWindow w;
    std::string box = (w.root / "box").string(), crate = (w.root / "crate").string();
    ASSERT_TRUE(w.until([&] { return w.shows(box); }));
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_folder(0, box, cx); });
    ASSERT_TRUE(w.until([&] { return w.shows(box + "/inside.txt"); }));

    // F2 on the focused folder: the box holds its name and has the focus.
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + box)->center());
    w.t.simulate_keystrokes(*w.window, "f2");
    ASSERT_TRUE(w.until([&] { return w.at("sftp-left-rename-" + box).has_value() && w.name_focused(); }));
    EXPECT_EQ(w.name_text(), "box");
    w.t.simulate_keystrokes(*w.window, "ctrl-a");
    w.t.simulate_input(*w.window, "crate");
    w.t.simulate_keystrokes(*w.window, "enter");
    ASSERT_TRUE(w.until([&] { return fs::is_directory(crate) && w.shows(crate + "/inside.txt"); }))
        << w.name_text();
    EXPECT_TRUE(w.pane().model.expanded_folders().contains(crate));
    EXPECT_EQ(w.pane().model.selection(), std::set<std::string> { crate });
    EXPECT_FALSE(w.pane().rename_target);
}

TEST(SftpPaneActions, ANameBoxLeftForAnotherRowTakesItsNameAndTheKeysWorkAgain)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string(), beta = (w.root / "beta.txt").string();
    // A name that keeps its row in place, so the click below lands on beta before and after the commit.
    std::string aster = (w.root / "aster.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.shows(beta); }));
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
    w.t.simulate_keystrokes(*w.window, "f2");
    ASSERT_TRUE(w.until([&] { return w.at("sftp-left-rename-" + alpha).has_value() && w.name_focused(); }));
    w.t.simulate_keystrokes(*w.window, "ctrl-a");
    w.t.simulate_input(*w.window, "aster.txt");

    // A click on another row takes the focus from the box: the typed name is committed as Enter would.
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + beta)->center());
    ASSERT_TRUE(w.until([&] { return !w.pane().rename_target && fs::exists(aster) && w.shows(aster); }))
        << w.name_text();
    EXPECT_FALSE(fs::exists(alpha));
    EXPECT_EQ(w.pane().model.selection(), std::set<std::string> { beta });
    // The pane's keys act again: up steps from beta to the renamed entry.
    w.t.simulate_keystrokes(*w.window, "up");
    ASSERT_TRUE(w.until([&] { return w.pane().model.focus() == std::optional<std::string>(aster); }));
}

// A lock (the phase back to the sign-in screens) changes the owner in front, and the box loses the focus after: the
// name typed so far is dropped as Escape drops it (the entry keeps its name), and a drag in progress ends. The blur
// is the lock screen's, in the frame after the change.
TEST(SftpPaneActions, AChangeOfTheOwnerInFrontClosesTheNameBoxAsEscapeAndEndsTheDrag)
{
    struct Case {
        const char* name;
        const char* entry; // the actions menu's entry that opens the box, or none: F2 on alpha.txt
        const char* kept;  // the entry's name on disk afterwards
    } cases[] = { { "F2", nullptr, "alpha.txt" }, { "New Folder", "New Folder", "New Folder" },
                  { "New File", "New File", "New File" } };
    PaneWindow w;
    install_front_owner_watch(w.t.app());
    w.t->set_global(Vault { "a", Uuid::new_v7() });
    set_app_phase(w.t.app(), phase_ready);
    std::string alpha = (w.root / "alpha.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.entry ? (w.root / c.kept).string() : alpha;
        if (c.entry) {
            w.t.simulate_click(*w.window, w.at("sftp-left-actions-trigger")->center());
            ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, c.entry).has_value(); }));
            w.t.simulate_click(*w.window, w.t.find_text(*w.window, c.entry)->center());
        } else {
            w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
            w.t.simulate_keystrokes(*w.window, "f2");
        }
        ASSERT_TRUE(w.until([&] { return w.at("sftp-left-rename-" + path).has_value() && w.name_focused(); }));
        w.t.simulate_input(*w.window, "half");
        set_app_phase(w.t.app(), phase_signed_out);
        w.window->blur();
        w.t.run_until_parked();
        ASSERT_TRUE(w.until([&] { return !w.pane().rename_target; }));
        set_app_phase(w.t.app(), phase_ready);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_FALSE(fs::exists(w.root / "half")) << "the half-typed name was committed";
        EXPECT_FALSE(fs::exists(w.root / "half.txt")) << "the half-typed name was committed";
    }
    // A drag of a row held across the change ends: no preview follows the pointer, the release drops nothing.
    auto from = w.at("sftp-left-row-" + alpha)->center();
    w.t.simulate_mouse_down(*w.window, from);
    w.t.simulate_mouse_move(*w.window, { from.x + 30, from.y + 40 }, ui::MouseButton::Left);
    w.t.draw(*w.window);
    ASSERT_TRUE(w.at("sftp-drag-preview"));
    set_app_phase(w.t.app(), phase_signed_out);
    w.t.run_until_parked();
    w.t.simulate_mouse_move(*w.window, { from.x + 60, from.y + 80 }, ui::MouseButton::Left);
    w.t.draw(*w.window);
    EXPECT_FALSE(w.window->has_active_drag());
    EXPECT_FALSE(w.at("sftp-drag-preview"));
    w.t.simulate_mouse_up(*w.window, { from.x + 60, from.y + 80 });
}

TEST(SftpPaneActions, ACommitForAnEditThatMovedOnChangesNothing)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string(), beta = (w.root / "beta.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.shows(beta); }));
    // The box opened on alpha binds Enter and leaving the box to one handler for alpha.
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.begin_rename(0, alpha, cx); });
    primitives::TextCallback for_alpha = w.pane().name_input.read(w.t.app()).on_blur;
    ASSERT_TRUE(for_alpha);
    EXPECT_TRUE(w.pane().name_input.read(w.t.app()).on_submit);

    struct Case {
        const char* name;
        bool reopen_on_beta; // else the edit is cancelled
    } cases[] = { { "cancelled", false }, { "moved to another entry", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.begin_rename(0, alpha, cx);
            if (c.reopen_on_beta)
                v.begin_rename(0, beta, cx);
            else
                v.cancel(0, *w.window, cx);
        });
        // alpha's handler reports late, with a name typed for it: nothing is renamed, beta's edit stays open.
        for_alpha("stale.txt", *w.window, w.t.app());
        w.t.pump_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(fs::exists(w.root / "stale.txt"));
        EXPECT_TRUE(fs::exists(alpha));
        EXPECT_EQ(w.pane().rename_target, c.reopen_on_beta ? std::optional<std::string>(beta) : std::nullopt);
    }
    // beta's own handler commits.
    w.pane().name_input.read(w.t.app()).on_submit("delta.txt", *w.window, w.t.app());
    ASSERT_TRUE(w.until([&] { return fs::exists(w.root / "delta.txt") && !w.pane().rename_target; }));
    EXPECT_FALSE(fs::exists(beta));
}

TEST(SftpPaneActions, RenameFromTheRowMenuWaitsInItsBox)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha); }));
    auto row = w.at("sftp-left-row-" + alpha);
    w.t.simulate_mouse_down(*w.window, row->center(), ui::MouseButton::Right);
    w.t.simulate_mouse_up(*w.window, row->center(), ui::MouseButton::Right);
    ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, "Rename").has_value(); }));
    w.t.simulate_click(*w.window, w.t.find_text(*w.window, "Rename")->center());
    ASSERT_TRUE(w.until([&] { return w.at("sftp-left-rename-" + alpha).has_value() && w.name_focused(); }));
    // The menu closing hands the focus back to nothing that would end the edit.
    w.t.pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(w.pane().rename_target, std::optional<std::string>(alpha));
    EXPECT_TRUE(w.name_focused());
    EXPECT_EQ(w.name_text(), "alpha.txt");
}

TEST(SftpPaneActions, ModifiedDoubleClicksShapeTheSelectionAndOpenNothing)
{
    PaneWindow w;
    std::string box = (w.root / "box").string(), alpha = (w.root / "alpha.txt").string();
    std::string beta = (w.root / "beta.txt").string();
    std::vector<std::string> opened;
    w.t.app().set_global(SftpOpenFileHook { [&](SftpOpenFileRequest r, ui::Window&, ui::App& a, std::function<void(ui::App&)> finished) {
                                               opened.push_back(r.path);
                                               finished(a);
                                           },
                                           {} });
    ASSERT_TRUE(w.until([&] { return w.shows(box) && w.shows(alpha) && w.shows(beta); }));
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
    // Shift: the range from alpha, the file not opened.
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + beta)->center(), ui::Modifiers { .shift = true }, 2);
    ASSERT_TRUE(w.until([&] { return w.pane().model.selection() == std::set<std::string> { alpha, beta }; }));
    EXPECT_TRUE(opened.empty());
    // Control on a folder: added to the selection, not entered.
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + box)->center(), ui::Modifiers { .control = true }, 2);
    ASSERT_TRUE(w.until([&] { return w.pane().model.selection() == std::set<std::string> { alpha, beta, box }; }));
    EXPECT_EQ(w.pane().model.folder(), w.root.string());
    // A plain double click still opens.
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + beta)->center(), {}, 2);
    ASSERT_TRUE(w.until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string> { beta });
}

TEST(SftpPaneActions, EscapeWithModifiersHeldClearsTheFilterAndCancels)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string(), beta = (w.root / "beta.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.shows(beta); }));
    for (const char* escape : { "shift-escape", "ctrl-alt-escape" }) {
        SCOPED_TRACE(escape);
        // The filter field: its text cleared and the field left.
        w.t.simulate_click(*w.window, w.at("sftp-left-filter")->center());
        w.t.simulate_input(*w.window, "alp");
        ASSERT_TRUE(w.until([&] { return !w.shows(beta); }));
        w.t.simulate_keystrokes(*w.window, escape);
        ASSERT_TRUE(w.until([&] { return w.shows(beta); }));
        EXPECT_EQ(w.pane().filter_input.read(w.t.app()).text.str(), "");
        EXPECT_FALSE(w.pane().filter_input.read(w.t.app()).focus_handle.is_focused(*w.window));

        // The name box: closed, the selection kept; then the selection cleared.
        w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
        w.t.simulate_keystrokes(*w.window, "f2");
        ASSERT_TRUE(w.until([&] { return w.name_focused(); }));
        w.t.simulate_keystrokes(*w.window, escape);
        ASSERT_TRUE(w.until([&] { return !w.pane().rename_target; }));
        EXPECT_EQ(w.pane().model.selection(), std::set<std::string> { alpha });
        EXPECT_TRUE(fs::exists(alpha));
        w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
        w.t.simulate_keystrokes(*w.window, escape);
        ASSERT_TRUE(w.until([&] { return w.pane().model.selection().empty(); }));
    }
}

TEST(SftpPaneActions, AfterAResetBackHasNowhereToGo)
{
    PaneWindow w;
    std::string box = (w.root / "box").string();
    ASSERT_TRUE(w.until([&] { return w.shows(box); }));
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, box, cx); });
    ASSERT_TRUE(w.until([&] { return w.shows(box + "/inside.txt"); }));
    EXPECT_EQ(w.pane().model.history(), (std::vector<std::string> { local_home_dir_or_drive_root(), w.root.string(), box }));

    // The account's browser starts over: none of the folders of before is a step back.
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.reset_all(cx); });
    ASSERT_TRUE(w.until([&] { return !w.pane().model.pending_folder(); }));
    EXPECT_TRUE(w.pane().model.history().empty());
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
        v.go_back(0, cx);
        v.navigate(0, w.root.string(), cx);
    });
    ASSERT_TRUE(w.until([&] { return w.shows(box); }));
    EXPECT_EQ(w.pane().model.history(), std::vector<std::string> { w.root.string() });
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.go_back(0, cx); });
    EXPECT_EQ(w.pane().model.folder(), w.root.string());
}

TEST(SftpPaneActions, AMoveListsAgainTheExpandedFoldersItTookFromAndInto)
{
    PaneWindow w;
    std::string box = (w.root / "box").string(), alpha = (w.root / "alpha.txt").string();
    std::string inside = (w.root / "box" / "inside.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(box) && w.shows(alpha); }));
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_folder(0, box, cx); });
    ASSERT_TRUE(w.until([&] { return w.shows(inside); }));

    // Into the expanded folder: it shows the file at once, with what it held.
    w.t.simulate_drag(*w.window, w.at("sftp-left-row-" + alpha)->center(), w.at("sftp-left-row-" + box)->center());
    ASSERT_TRUE(w.until([&] { return w.shows(box + "/alpha.txt") && !w.shows(alpha); }));
    EXPECT_TRUE(fs::exists(box + "/alpha.txt"));
    EXPECT_TRUE(w.shows(inside));

    // Out of it onto the pane's folder: the expanded folder no longer shows it.
    auto body = w.at("sftp-left-pane-body");
    ASSERT_TRUE(body);
    ui::Point empty_area { body->center().x, body->origin.y + body->size.height - 20 };
    w.t.simulate_drag(*w.window, w.at("sftp-left-row-" + inside)->center(), empty_area);
    ASSERT_TRUE(w.until([&] { return w.shows((w.root / "inside.txt").string()) && !w.shows(inside); }));
    EXPECT_TRUE(w.shows(box + "/alpha.txt"));
    EXPECT_TRUE(w.pane().model.expanded_folders().contains(box));
}

// A press on a row outside the selection selects it. The drag preview: the one entry's name (or the count of
// several), centred on the pointer with its top 14 px above it, never above the window's top edge.
TEST(SftpPaneActions, APressSelectsAndTheDragPreviewSitsCentredAboveThePointer)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string(), beta = (w.root / "beta.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.shows(beta); }));
    auto row = w.at("sftp-left-row-" + alpha);
    ASSERT_TRUE(row);
    w.t.simulate_mouse_down(*w.window, row->center());
    EXPECT_EQ(w.pane().model.selection(), std::set<std::string> { alpha });

    struct Case {
        const char* name;
        ui::Point pointer;
        float top;
    };
    const Case cases[] = {
        { "below the row", { row->center().x + 40, row->center().y + 60 }, row->center().y + 60 - 14 },
        { "near the top", { row->center().x + 80, 6 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.t.simulate_mouse_move(*w.window, c.pointer, ui::MouseButton::Left);
        w.t.draw(*w.window);
        auto preview = w.at("sftp-drag-preview");
        ASSERT_TRUE(preview);
        EXPECT_NEAR(preview->center().x, c.pointer.x, 1.5f);
        EXPECT_NEAR(preview->origin.y, c.top, 0.5f);
        EXPECT_LT(preview->size.width, 200.0f);
    }
    w.window->stop_active_drag();
    w.t.simulate_mouse_up(*w.window, row->center());
    w.t.draw(*w.window);

    // A drag of a selected row takes the whole selection: its count is the label.
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + beta)->center(), ui::Modifiers { .control = true });
    ASSERT_EQ(w.pane().model.selection().size(), 2u);
    auto from = w.at("sftp-left-row-" + beta)->center();
    w.t.simulate_mouse_down(*w.window, from);
    w.t.simulate_mouse_move(*w.window, { from.x + 30, from.y + 40 }, ui::MouseButton::Left);
    w.t.draw(*w.window);
    EXPECT_TRUE(w.t.find_text(*w.window, "2 items"));
    EXPECT_EQ(w.pane().model.selection().size(), 2u);
    w.window->stop_active_drag();
    w.t.simulate_mouse_up(*w.window, from);
}

TEST(SftpPaneActions, NewEntriesFromTheActionsMenuWaitInTheirNameBox)
{
    struct Case {
        const char* entry;
        const char* created;
        bool folder;
    } cases[] = { { "New Folder", "New Folder", true }, { "New File", "New File", false } };
    PaneWindow w;
    ASSERT_TRUE(w.until([&] { return w.shows((w.root / "alpha.txt").string()); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string path = (w.root / c.created).string();
        w.t.simulate_click(*w.window, w.at("sftp-left-actions-trigger")->center());
        ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, c.entry).has_value(); }));
        // A pane of this computer offers no upload.
        EXPECT_FALSE(w.t.find_text(*w.window, "Upload…"));
        EXPECT_TRUE(w.t.find_text(*w.window, "Show Hidden Files"));
        w.t.simulate_click(*w.window, w.t.find_text(*w.window, c.entry)->center());
        ASSERT_TRUE(w.until([&] { return w.at("sftp-left-rename-" + path).has_value() && w.name_focused(); }));
        EXPECT_EQ(fs::is_directory(path), c.folder);
        EXPECT_EQ(w.name_text(), c.created);
        w.t.simulate_keystrokes(*w.window, "escape");
        ASSERT_TRUE(w.until([&] { return !w.pane().rename_target; }));
    }
}

TEST(SftpPaneActions, FilterUnfoldsOnAClickFiltersAndEscapeClearsAndFoldsIt)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string(), beta = (w.root / "beta.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha); }));
    ASSERT_TRUE(w.until([&] { return w.at("sftp-left-filter")->size.width < 68.5f; }));
    w.t.simulate_click(*w.window, w.at("sftp-left-filter")->center());
    ASSERT_TRUE(w.until([&] { return w.at("sftp-left-filter")->size.width > 167.5f; }));
    w.t.simulate_input(*w.window, "ALP");
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && !w.shows(beta); }));
    // A selection stays through Escape in the field: the field's Escape is its own.
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.select_all(0, cx); });
    w.t.simulate_keystrokes(*w.window, "escape");
    ASSERT_TRUE(w.until([&] { return w.shows(beta) && w.at("sftp-left-filter")->size.width < 68.5f; }));
    EXPECT_EQ(w.pane().filter, "");
    EXPECT_EQ(w.pane().filter_input.read(w.t.app()).text.str(), "");
    EXPECT_FALSE(w.pane().model.selection().empty());
}

TEST(SftpPaneActions, StepsFromAFocusNoLongerShownStartAtTheFirstRow)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.pane().rows->size() == 4; })); // "..", box, alpha, beta
    const auto rows = w.pane().rows;
    // The focused entry is filtered away: down goes to the second row, as from the first.
    ui::ClickEvent by_key;
    by_key.keyboard = true;
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
        v.click_row(0, (*rows)[3], by_key, *w.window, cx);
        v.set_filter(0, "box", cx);
    });
    ASSERT_TRUE(w.until([&] { return w.pane().rows->size() == 2; }));
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.select_step(0, 1, false, cx); });
    EXPECT_EQ(w.pane().model.focus(), std::optional<std::string>((w.root / "box").string()));
}

TEST(SftpPaneActions, FilesTheEditorCannotTakeAreRefusedBeforeAnyRead)
{
    PaneWindow w;
    std::string big = (w.root / "big.bin").string(), exact = (w.root / "exact.bin").string();
    {
        std::ofstream(big).put('x');
        std::ofstream(exact).put('x');
    }
    fs::resize_file(big, 16 * 1024 * 1024 + 1);
    fs::resize_file(exact, 16 * 1024 * 1024);
    std::vector<std::string> opened;
    w.t.app().set_global(SftpOpenFileHook { [&](SftpOpenFileRequest r, ui::Window&, ui::App& a, std::function<void(ui::App&)> finished) {
                                               opened.push_back(r.path);
                                               finished(a);
                                           },
                                           {} });
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.refresh_pane(0, cx); });
    ASSERT_TRUE(w.until([&] { return w.shows(big) && w.shows(exact); }));
    struct Case {
        std::string path;
        const char* toast; // none: handed to the editor
    } cases[] = {
        { (w.root / "box").string(), "Can't edit a folder" },
        { big, "This file is too large to edit." },
        { exact, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        opened.clear();
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.open_in_editor(0, c.path, *w.window, cx); });
        if (c.toast) {
            ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, c.toast).has_value(); }));
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_TRUE(w.until([&] { return !opened.empty(); }));
            EXPECT_EQ(opened, std::vector<std::string> { c.path });
        }
    }
}

TEST(SftpPaneActions, AFileIsHandedToTheEditorOnceWhileItsOpenRuns)
{
    PaneWindow w;
    std::string notes = (w.root / "notes.txt").string(), other = (w.root / "other.txt").string();
    std::ofstream(notes) << "notes\n";
    std::ofstream(other) << "other\n";
    std::vector<std::string> opened;
    std::vector<std::function<void(ui::App&)>> pending;
    w.t.app().set_global(SftpOpenFileHook { [&](SftpOpenFileRequest r, ui::Window&, ui::App&, std::function<void(ui::App&)> finished) {
                                               opened.push_back(r.path);
                                               pending.push_back(std::move(finished));
                                           },
                                           {} });
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.refresh_pane(0, cx); });
    ASSERT_TRUE(w.until([&] { return w.shows(notes) && w.shows(other); }));
    auto open = [&](const std::string& path) {
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.open_in_editor(0, path, *w.window, cx); });
    };
    // A double click and Enter on the same file while its read runs: one open; another file is not held back.
    open(notes);
    open(notes);
    open(other);
    ASSERT_TRUE(w.until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string> { notes, other }));
    EXPECT_EQ(w.pane().opening_files, (std::set<std::string> { notes, other }));
    // Once the first open is over, the file can be asked for again (its window then comes forward).
    pending[0](w.t.app());
    EXPECT_EQ(w.pane().opening_files, std::set<std::string> { other });
    open(notes);
    ASSERT_TRUE(w.until([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened.back(), notes);
}

TEST(SftpPaneActions, AHostPaneHeaderFitsAnEightHundredPixelWindow)
{
    VaultItems items;
    SshHost host;
    host.name = "a-host-with-a-rather-long-name";
    host.hostname = "example.test";
    Uuid id = Uuid::new_v4();
    items.put_record(id, host);
    PaneWindow w({ 800, 600 }, std::move(items));
    // The host cannot be reached here: the pane still draws its header with the Disconnect button.
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, id, cx); });
    ASSERT_TRUE(w.until([&] { return w.at("sftp-right-size").has_value() && w.at("sftp-right-disconnect").has_value(); }));
    for (const char* element : { "sftp-right-filter", "sftp-right-actions-trigger", "sftp-right-disconnect", "sftp-right-size",
                                 "sftp-left-size" }) {
        SCOPED_TRACE(element);
        auto b = w.at(element);
        ASSERT_TRUE(b);
        EXPECT_LE(b->origin.x + b->size.width, 800.0f);
        EXPECT_GT(b->size.width, 0.0f);
    }
}

// A name box closed by its own keys takes the keyboard with it no more: the keys reach its pane again, without a
// click. Down steps on from the entry, Delete asks, Escape clears the selection.
TEST(SftpPaneActions, ThePaneKeysActAgainOnceItsNameBoxCloses)
{
    struct Case {
        const char* name;
        const char* entry; // the actions menu's entry that opens the box, or none: F2 on alpha.txt
        const char* typed; // typed and committed with Enter; none: Escape
        const char* kept;  // the entry's name afterwards
    } cases[] = { { "F2, Escape", nullptr, nullptr, "alpha.txt" }, { "F2, a name, Enter", nullptr, "aster.txt", "aster.txt" },
                  { "New Folder, a name, Enter", "New Folder", "crate", "crate" },
                  { "New Folder, Escape", "New Folder", nullptr, "New Folder" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneWindow w;
        primitives::install_tab_focus(w.t.app()); // the delete question traps the focus
        std::string alpha = (w.root / "alpha.txt").string(), kept = (w.root / c.kept).string();
        ASSERT_TRUE(w.until([&] { return w.shows(alpha); }));
        if (c.entry) {
            w.t.simulate_click(*w.window, w.at("sftp-left-actions-trigger")->center());
            ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, c.entry).has_value(); }));
            w.t.simulate_click(*w.window, w.t.find_text(*w.window, c.entry)->center());
        } else {
            w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
            w.t.simulate_keystrokes(*w.window, "f2");
        }
        ASSERT_TRUE(w.until([&] { return w.pane().rename_target.has_value() && w.name_focused(); }));
        if (c.typed) {
            w.t.simulate_keystrokes(*w.window, "ctrl-a");
            w.t.simulate_input(*w.window, c.typed);
            w.t.simulate_keystrokes(*w.window, "enter");
        } else {
            w.t.simulate_keystrokes(*w.window, "escape");
        }
        ASSERT_TRUE(w.until([&] { return !w.pane().rename_target && w.shows(kept); }));
        EXPECT_TRUE(w.pane().list_focus.is_focused(*w.window));
        EXPECT_EQ(w.pane().model.selection(), std::set<std::string> { kept });

        auto rows = w.pane().rows;
        size_t at = w.pane().row_index.at(kept);
        ASSERT_LT(at + 1, rows->size());
        w.t.simulate_keystrokes(*w.window, "down");
        ASSERT_TRUE(w.until([&] { return w.pane().model.focus() == std::optional<std::string>((*rows)[at + 1].entry.path); }));
        w.t.simulate_keystrokes(*w.window, "delete");
        ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, "Delete file?") || w.t.find_text(*w.window, "Delete folder?"); }));
        w.t.simulate_keystrokes(*w.window, "escape"); // the question's own Escape
        ASSERT_TRUE(w.until([&] { return !w.t.find_text(*w.window, "Delete file?") && !w.t.find_text(*w.window, "Delete folder?"); }));
        EXPECT_TRUE(fs::exists((*rows)[at + 1].entry.path));
    }
    // After Escape closed the box, a second Escape clears the selection.
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha); }));
    w.t.simulate_click(*w.window, w.at("sftp-left-row-" + alpha)->center());
    w.t.simulate_keystrokes(*w.window, "f2");
    ASSERT_TRUE(w.until([&] { return w.pane().rename_target.has_value() && w.name_focused(); }));
    w.t.simulate_keystrokes(*w.window, "escape");
    ASSERT_TRUE(w.until([&] { return !w.pane().rename_target; }));
    EXPECT_FALSE(w.pane().model.selection().empty());
    w.t.simulate_keystrokes(*w.window, "escape");
    ASSERT_TRUE(w.until([&] { return w.pane().model.selection().empty(); }));
}

// The row menu's first entry names the row just right-clicked, whatever row had the focus before.
TEST(SftpPaneActions, TheRowMenuOpensOrEditsTheRowJustPressed)
{
    PaneWindow w;
    std::string alpha = (w.root / "alpha.txt").string(), box = (w.root / "box").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.shows(box); }));
    struct Case {
        std::string focused, pressed;
        const char* shown;
        const char* not_shown;
    } cases[] = { { alpha, box, "Open", "Edit" }, { box, alpha, "Edit", "Open" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        w.t.simulate_click(*w.window, w.at("sftp-left-row-" + c.focused)->center());
        ASSERT_TRUE(w.until([&] { return w.pane().model.focus() == std::optional<std::string>(c.focused); }));
        auto row = w.at("sftp-left-row-" + c.pressed)->center();
        w.t.simulate_mouse_down(*w.window, row, ui::MouseButton::Right);
        w.t.simulate_mouse_up(*w.window, row, ui::MouseButton::Right);
        ASSERT_TRUE(w.until([&] { return w.t.find_text(*w.window, "Rename").has_value(); }));
        EXPECT_TRUE(w.t.find_text(*w.window, c.shown));
        EXPECT_FALSE(w.t.find_text(*w.window, c.not_shown));
        w.t.simulate_keystrokes(*w.window, "escape");
        ASSERT_TRUE(w.until([&] { return !w.t.find_text(*w.window, "Rename").has_value(); }));
    }
}

// A save of the editor to a file of this computer: the pane listing its folder shows the written size, the pane
// showing it in an expanded folder too.
TEST(SftpPaneActions, AnEditorSaveOfALocalFileShowsItsNewSize)
{
    PaneWindow w;
    install_sftp_browser(w.t.app());
    std::string alpha = (w.root / "alpha.txt").string(), inside = (w.root / "box" / "inside.txt").string();
    std::string box = (w.root / "box").string();
    ASSERT_TRUE(w.until([&] { return w.shows(alpha) && w.shows(box); }));
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.toggle_folder(0, box, cx); });
    ASSERT_TRUE(w.until([&] { return w.shows(inside); }));
    auto size_of = [&](const std::string& path) -> std::optional<uint64_t> {
        const auto& rows = *w.pane().rows;
        auto it = w.pane().row_index.find(path);
        return it == w.pane().row_index.end() ? std::nullopt : rows[it->second].entry.size;
    };
    for (const auto& path : { alpha, inside }) {
        SCOPED_TRACE(path);
        std::ofstream(path, std::ios::trunc) << "written by the editor";
        const auto* listener = w.t.app().try_global<EditorSaveListener>();
        ASSERT_TRUE(listener && listener->saved);
        listener->saved(EditorKey { path, std::nullopt, std::nullopt }, w.t.app());
        ASSERT_TRUE(w.until([&] { return size_of(path) == std::optional<uint64_t>(21); })) << size_of(path).value_or(0);
    }
    // A save of a host's file of the same path is not this computer's.
    std::ofstream(alpha, std::ios::trunc) << "x";
    w.t.app().global<EditorSaveListener>().saved(EditorKey { alpha, Uuid::new_v4(), std::nullopt }, w.t.app());
    w.t.pump_for(std::chrono::milliseconds(200));
    w.t.draw(*w.window);
    EXPECT_EQ(size_of(alpha), std::optional<uint64_t>(21));
}

} // namespace
} // namespace vh::app
