// What a pane's file operations leave behind when their outcome comes late or part-way: an outcome for a folder the
// pane has left changes nothing, a host pane without its session moves nothing on this computer, and a permission
// change that stops part-way shows the paths it did change. This computer's files in a window on virtual time, so
// each outcome arrives exactly when the test lets it.
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/sftp/tests/view_window.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vh::app {
namespace {

namespace fs = std::filesystem;

struct OutcomeWindow {
    fs::path root = fs::temp_directory_path() / ("sftp-outcomes-" + Uuid::new_v4().to_string());
    ui::test::TestApp t;
    std::optional<ui::Entity<SftpView>> view;
    ui::Window* window = nullptr;

    OutcomeWindow()
    {
        fs::create_directories(root / "box");
        for (const char* name : { "alpha.txt", "beta.txt", "gamma.txt" }) {
            std::ofstream(root / name) << name;
            fs::permissions(root / name, fs::perms(0644), fs::perm_options::replace);
        }
        auto w = test::open_sftp_view(t, { 1100, 640 }, {}, true);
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
            v.drop_entries(SftpDrag { c.pane, { { alpha, false } } }, c.pane, w.path("box"), *w.window, cx);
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
}

} // namespace
} // namespace vh::app
