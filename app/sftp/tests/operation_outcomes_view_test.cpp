// What a pane's file operations leave behind when their outcome comes late or part-way: an outcome for a folder the
// pane has left changes nothing, a host pane without its session moves nothing on this computer, and a permission
// change that stops part-way shows the paths it did change. Drops speak only when nothing goes; a copy still
// arriving marks its rows and the folders above it, and Delete on it, or the menu's Cancel, stops it. This computer's files in a window on virtual time, so
// each outcome arrives exactly when the test lets it.
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/sftp/tests/view_window.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vh::app {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct OutcomeWindow {
    fs::path root = fs::temp_directory_path() / ("sftp-outcomes-" + Uuid::new_v4().to_string());
    ui::test::TestApp t;
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    OutcomeWindow()
    {
        fs::create_directories(root / "box");
        fs::create_directories(root / "src");
        fs::create_directories(root / "data");
        fs::create_directories(root / "data2");
        std::ofstream(root / "src" / "alpha.txt") << "the copy";
        std::ofstream(root / "src" / "drop.txt") << "dropped";
        for (const char* name : { "alpha.txt", "beta.txt", "gamma.txt" }) {
            std::ofstream(root / name) << name;
            fs::permissions(root / name, fs::perms(0644), fs::perm_options::replace);
        }
        auto w = test::open_sftp_view(t, { 1100, 640 }, {}, true);
        primitives::install_tab_focus(t.app()); // the delete question traps the focus
        view = w.view;
        window = w.window;
        update([&](SftpView& v, ui::Context<SftpView>& cx) { v.navigate(0, root.string(), cx); });
        settle();
    }
    ~OutcomeWindow()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    template<typename F>
    void update(F f)
    {
        view->update(t.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { f(v, cx); });
    }
    // Every started job and its outcome, then a frame.
    void settle()
    {
        t.run_until_parked();
        t.draw(*window);
    }
    const SftpPane& pane(PaneIndex i = 0) { return view->read(t.app()).pane(i); }
    // The right pane on this computer too, in the folder "src".
    void open_sources()
    {
        update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.use_this_computer(1, cx);
            v.navigate(1, path("src"), cx);
        });
        settle();
    }
    std::optional<ui::Bounds> bounds(const std::string& id) { return t.bounds_of(*window, id); }
    // Toasts shown and not dismissed, read without drawing a frame (a frame would run the started copies).
    size_t toasts() { return t.app().global<primitives::ToastLayerGlobal>().layer.read(t.app()).live_count(); }
    std::string path(const char* name) { return (root / name).string(); }
    bool drawn(const char* text) { return t.find_text(*window, text).has_value(); }
    const SftpEntry* listed(const std::string& path)
    {
        for (const auto& e : pane().model.folder_listing())
            if (e.path == path)
                return &e;
        return nullptr;
    }
};

TEST(SftpOperationOutcomes, AnOutcomeForAFolderThePaneHasLeftChangesNothing)
{
    struct Case {
        const char* name;
        bool leave; // the pane moves to "box" before the outcome arrives
        bool rename_fails;
    } cases[] = {
        { "create, pane stayed", false, false },
        { "create, pane left", true, false },
        { "failed rename, pane stayed", false, true },
        { "failed rename, pane left", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeWindow w;
        std::string created = w.path("New File"), alpha = w.path("alpha.txt");
        ASSERT_TRUE(w.listed(alpha));
        if (c.rename_fails)
            fs::remove(alpha); // gone since it was listed: the rename itself fails
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            if (c.rename_fails) {
                v.begin_rename(0, alpha, cx);
                v.commit_rename(0, "delta.txt", cx);
            } else {
                v.create_entry(0, false, cx);
            }
            if (c.leave)
                v.navigate(0, w.path("box"), cx);
        });
        w.settle();
        if (!c.rename_fails) {
            EXPECT_TRUE(fs::exists(created)); // the operation itself ran
        }
        EXPECT_EQ(w.pane().model.folder(), c.leave ? w.path("box") : w.root.string());
        if (c.rename_fails) {
            EXPECT_EQ(w.drawn("Could not rename"), !c.leave);
        } else {
            // Staying, the new file waits in its name box; leaving, it is neither named nor listed in "box".
            EXPECT_EQ(w.pane().rename_target == std::optional<std::string>(created), !c.leave);
            if (c.leave) {
                EXPECT_FALSE(w.pane().rename_target);
                EXPECT_FALSE(w.listed(created));
            }
        }
    }
}

TEST(SftpOperationOutcomes, AMoveIntoAPaneWithoutAListingOrSessionLeavesThisComputersFilesAlone)
{
    struct Case {
        const char* name;
        PaneIndex pane;
        const char* toast; // none: the drop does nothing at all
    } cases[] = {
        // The host is not in the vault: the pane shows a saved host but holds no session.
        { "saved host without session", 1, "The remote session is disconnected." },
        { "this computer behind its host picker", 0, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeWindow w;
        std::string alpha = w.path("alpha.txt");
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            if (c.pane == 1)
                v.connect_pane(1, Uuid::new_v4(), cx);
            else
                v.toggle_host_picker(0, cx);
        });
        w.settle();
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.drop_entries_on_folder(SftpDrag { c.pane, { { alpha, false } } }, c.pane, w.path("box"), *w.window, cx);
        });
        w.settle();
        EXPECT_TRUE(fs::exists(alpha));
        EXPECT_FALSE(fs::exists(w.root / "box" / "alpha.txt"));
        if (c.toast) {
            EXPECT_TRUE(w.drawn("Could not transfer"));
            EXPECT_TRUE(w.drawn(c.toast));
        } else {
            EXPECT_FALSE(w.drawn("Could not"));
        }
    }
}

TEST(SftpDropOutcomes, ARefusalSpeaksOnlyWhenNothingGoes)
{
    struct Case {
        const char* name;
        PaneIndex from;
        std::vector<const char*> dragged; // paths under the root
        const char* folder;
        const char* title; // none: no message
        const char* message;
        std::vector<const char*> arrived, stayed;
    } cases[] = {
        { "a folder onto itself", 0, { "box" }, "box", "Could not move", "Could not move into itself.", {}, { "box" } },
        { "a folder onto itself beside a file that moves", 0, { "box", "alpha.txt" }, "box", nullptr, nullptr,
          { "box/alpha.txt" }, { "box" } },
        // "data/gamma.txt" is there, but "data" was never listed: nothing moves.
        { "a name taken on disk but not listed", 0, { "beta.txt", "gamma.txt" }, "data", "Could not move",
          "A file with that name already exists.", {}, { "beta.txt", "gamma.txt" } },
        { "a copy onto itself", 1, { "alpha.txt" }, "", "Could not transfer", "Could not copy into itself.", {}, {} },
        { "a copy onto itself beside one that goes", 1, { "alpha.txt", "src/drop.txt" }, "", nullptr, nullptr,
          { "drop.txt" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeWindow w;
        std::ofstream(w.root / "data" / "gamma.txt") << "already here";
        if (c.from == 1)
            w.open_sources();
        std::vector<SftpItem> items;
        for (const char* d : c.dragged)
            items.push_back({ w.path(d), fs::is_directory(w.root / d) });
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.drop_entries_on_folder(SftpDrag { c.from, items }, 0, *c.folder ? w.path(c.folder) : w.root.string(), *w.window, cx);
        });
        w.settle();
        if (c.title) {
            EXPECT_TRUE(w.drawn(c.title));
            EXPECT_TRUE(w.drawn(c.message));
        } else {
            EXPECT_FALSE(w.drawn("Could not"));
        }
        for (const char* a : c.arrived)
            EXPECT_TRUE(fs::exists(w.root / a)) << a;
        for (const char* s : c.stayed)
            EXPECT_TRUE(fs::exists(w.root / s)) << s;
        EXPECT_EQ(read_text(w.root / "data" / "gamma.txt"), "already here");
    }
}

// A drop onto a file row lands in the folder that lists the file.
TEST(SftpDropOutcomes, AFileRowTakesDropsForItsFolder)
{
    OutcomeWindow w;
    w.open_sources();
    auto from = w.bounds("sftp-right-row-" + w.path("src/drop.txt"));
    auto onto = w.bounds("sftp-left-row-" + w.path("gamma.txt"));
    ASSERT_TRUE(from && onto);
    w.t.simulate_drag(*w.window, from->center(), onto->center());
    w.settle();
    EXPECT_EQ(read_text(w.root / "drop.txt"), "dropped");
    EXPECT_TRUE(fs::exists(w.root / "gamma.txt"));
}

// Within one pane a drop target lights only where some entry would really move; from the other pane always.
TEST(SftpDropOutcomes, TheHighlightAsksWhetherTheDropWouldAct)
{
    struct Case {
        const char* name;
        PaneIndex from;
        std::vector<SftpItem> items;
        bool whole_selection;
        const char* folder;
        bool lights;
    } cases[] = {
        { "the items' own folder", 0, { { "/a/x.txt", false }, { "/a/d", true } }, false, "/a", false },
        { "a folder inside the one dragged folder", 0, { { "/a/d", true } }, false, "/a/d/sub", false },
        { "the dragged folder's own row", 0, { { "/a/d", true } }, false, "/a/d", false },
        { "a sibling folder", 0, { { "/a/d", true } }, false, "/a/dir", true },
        { "one of two would move", 0, { { "/a/x.txt", false }, { "/b/y.txt", false } }, false, "/a", true },
        { "the other pane, its own folder", 1, { { "/a/x.txt", false } }, false, "/a", true },
        { "the selection as the drag began", 0, { { "/a/x.txt", false } }, true, "/b", true },
        { "the selection, into its own folder", 0, { { "/a/x.txt", false } }, true, "/a", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SftpDrag drag { c.from, c.whole_selection ? std::vector<SftpItem> {} : c.items, c.whole_selection };
        if (c.whole_selection)
            *drag.started_with = c.items;
        EXPECT_EQ(sftp_drop_would_act(drag, 0, c.folder), c.lights);
    }
}

// A copy from the other pane not yet begun: its destination's row and every folder above it are busy, a folder
// whose name only starts alike is not; Delete (or the menu's Cancel) on the arriving row stops the copy without a
// question and takes its marks away, and the progress toast with them once nothing else runs; the entry that was
// there stays.
TEST(SftpDropOutcomes, AnArrivingEntryIsMarkedAndDeleteStopsIt)
{
    for (bool menu : { false, true }) {
        SCOPED_TRACE(menu ? "menu Cancel, the only copy" : "Delete, beside another copy");
        OutcomeWindow w;
        fs::create_directories(w.root / "data" / "deep");
        w.open_sources();
        std::string alpha = w.path("alpha.txt");
        auto row = w.bounds("sftp-left-row-" + alpha);
        ASSERT_TRUE(row);
        w.t.simulate_click(*w.window, row->center());
        // Frames drawn without running the started tasks: the copies wait.
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            v.drop_entries_on_folder(SftpDrag { 1, { { w.path("src/alpha.txt"), false } } }, 0, w.root.string(), *w.window, cx);
            if (!menu)
                v.drop_entries_on_folder(SftpDrag { 1, { { w.path("src/drop.txt"), false } } }, 0, w.path("data/deep"), *w.window, cx);
        });
        w.window->draw();
        ASSERT_TRUE(w.pane().incoming_entries.contains(alpha));
        EXPECT_TRUE(w.bounds("sftp-left-busy-" + alpha));
        EXPECT_EQ(w.bounds("sftp-left-busy-" + w.path("data")).has_value(), !menu);
        EXPECT_FALSE(w.bounds("sftp-left-busy-" + w.path("data2")));
        EXPECT_FALSE(w.bounds("sftp-left-busy-" + w.path("beta.txt")));
        EXPECT_EQ(w.toasts(), 1u);

        w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
            if (menu)
                v.run_menu_action(0, PaneMenuAction::DeleteOrCancel, w.root.string(), "", *w.window, cx);
            else
                v.confirm_delete(0, *w.window, cx);
        });
        w.window->draw();
        EXPECT_FALSE(w.pane().incoming_entries.contains(alpha));
        EXPECT_FALSE(w.bounds("sftp-left-busy-" + alpha));
        ASSERT_TRUE(w.view->read(w.t.app()).running_transfers().contains(alpha));
        EXPECT_TRUE(w.view->read(w.t.app()).running_transfers().at(alpha)->load());
        // Another copy still running keeps its marks and the toast.
        EXPECT_EQ(w.bounds("sftp-left-busy-" + w.path("data")).has_value(), !menu);
        EXPECT_EQ(w.toasts(), menu ? 0u : 1u);
        w.settle();
        EXPECT_FALSE(w.drawn("Delete file?"));
        EXPECT_EQ(read_text(w.root / "alpha.txt"), "alpha.txt");
        if (!menu) {
            EXPECT_EQ(read_text(w.root / "data" / "deep" / "drop.txt"), "dropped");
        }
    }
}

// Delete on a selection of an arriving entry and a listed one asks about the listed one alone.
TEST(SftpDropOutcomes, DeleteAsksOnlyAboutEntriesNotArriving)
{
    OutcomeWindow w;
    w.open_sources();
    auto alpha = w.bounds("sftp-left-row-" + w.path("alpha.txt"));
    auto beta = w.bounds("sftp-left-row-" + w.path("beta.txt"));
    ASSERT_TRUE(alpha && beta);
    w.t.simulate_click(*w.window, alpha->center());
    w.t.simulate_click(*w.window, beta->center(), ui::Modifiers { .control = true });
    w.update([&](SftpView& v, ui::Context<SftpView>& cx) {
        v.drop_entries_on_folder(SftpDrag { 1, { { w.path("src/alpha.txt"), false } } }, 0, w.root.string(), *w.window, cx);
        v.confirm_delete(0, *w.window, cx);
    });
    w.window->draw();
    EXPECT_TRUE(w.pane().incoming_entries.contains(w.path("alpha.txt")));
    w.settle();
    EXPECT_TRUE(w.drawn("Delete file?"));
    EXPECT_TRUE(w.drawn("beta.txt will be permanently deleted."));
}

TEST(SftpOperationOutcomes, APermissionChangeStoppedPartWayShowsThePathsItChanged)
{
    struct Case {
        const char* name;
        bool middle_gone;   // the second path vanished after it was listed
        bool other_owner;   // the change asks for another owner
        const char* title;
        const char* message;
        std::vector<bool> changed; // per path: the new mode on disk and in the listing
    } cases[] = {
        { "second path gone", true, false, "Could not change permissions", "No such file or directory",
          { true, false, false } },
        { "another owner", false, true, "Could not change owner", "Changing owner is not", // the rest wraps to the next line
          { true, false, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeWindow w;
        std::vector<std::string> paths { w.path("alpha.txt"), w.path("beta.txt"), w.path("gamma.txt") };
        for (const auto& p : paths)
            ASSERT_TRUE(w.listed(p));
        if (c.middle_gone)
            fs::remove(paths[1]);
        PermissionChange change;
        change.mode = 0600;
        if (c.other_owner) {
            change.owner_id = ::getuid() + 1;
            change.owner_name = "someone";
        }
        w.update([&](SftpView& v, ui::Context<SftpView>& cx) { v.save_permissions(0, paths, change, cx); });
        w.settle();
        EXPECT_TRUE(w.drawn(c.title));
        EXPECT_TRUE(w.drawn(c.message));
        EXPECT_FALSE(w.drawn("Permissions updated"));
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            const SftpEntry* e = w.listed(paths[i]);
            ASSERT_TRUE(e);
            ASSERT_TRUE(e->mode);
            EXPECT_EQ(*e->mode & 07777, c.changed[i] ? 0600u : 0644u);
            if (fs::exists(paths[i])) {
                EXPECT_EQ(fs::status(paths[i]).permissions() & fs::perms::mask, fs::perms(c.changed[i] ? 0600 : 0644));
            }
            // An owner is never changed here, in the listing either.
            EXPECT_EQ(e->owner_id, std::optional<uint32_t>(::getuid()));
        }
    }
}

// A cancel whose clean-up kept something says so in the result toast; one that kept nothing takes the toast away.
TEST(SftpOperationOutcomes, TheResultToastSaysWhatACancelLeft)
{
    OutcomeWindow w;
    TransferBatchOutcome kept;
    kept.left_after_cancel.push_back({ "/srv/project", std::nullopt });
    show_transfer_result_toast(kept, w.t.app());
    w.settle();
    EXPECT_TRUE(w.drawn("Transfer cancelled"));
    EXPECT_EQ(cancel_leftover_message(kept.left_after_cancel),
              "project was kept: it holds files the cancelled transfer did not write.");

    show_transfer_result_toast(TransferBatchOutcome {}, w.t.app());
    w.settle();
    EXPECT_FALSE(w.drawn("Transfer cancelled"));

    TransferBatchOutcome failed = kept;
    failed.left_after_cancel.push_back({ "/srv/other", "SFTP session is unavailable" });
    EXPECT_EQ(cancel_leftover_message(failed.left_after_cancel),
              "Could not remove everything the cancelled transfers wrote: SFTP session is unavailable");
    kept.left_after_cancel.push_back({ "/srv/other", std::nullopt });
    EXPECT_EQ(cancel_leftover_message(kept.left_after_cancel),
              "2 folders were kept: they hold files the cancelled transfers did not write.");
    // A file another program put in the place of the one written counts among them.
    kept.left_after_cancel.push_back({ "/srv/notes.txt", std::nullopt, true });
    EXPECT_EQ(cancel_leftover_message(kept.left_after_cancel),
              "3 items were kept: they are or hold files the cancelled transfers did not write.");
}

} // namespace
} // namespace vh::app
