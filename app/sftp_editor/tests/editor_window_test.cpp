/*
 * Drives editor windows inside a simulated app and checks what a user would meet: titles, status
 * text, prompts, focus and the bytes left on disk. Fixture gives each test an app and a temporary
 * folder; its helpers write a file, open a window on it and find that window again in the
 * OpenFileEditors global by its EditorKey. Work is queued, so a test acts, then settles the
 * window, and only then looks at text or positions. A window belongs to the account in front when
 * its opening began, and the tests conceal it by changing the Vault or AppPhase global afterwards.
 */
#include "app/sftp_editor/editor_window.h"

#include "app/actions/action_types.h"
#include "app/components/confirm.h"
#include "app/context/app_phase.h"
#include "app/context/front_owner_watch.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_context.h"
#include "app/sftp/tests/file_helpers.h"
#include "app/storage/tests/temp_dir.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/test/platform_requests.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace vh;
using namespace vh::app;
namespace fs = std::filesystem;
using vh::app::test::put;
using vh::app::test::slurp;

namespace {

struct Fixture {
    ui::test::TestApp t;
    vh::app::testing::TempDir dir;
    Fixture()
    {
        // The app is new in each Fixture, so the simulated ctrl-s needs the editor's bindings
        // registered here first.
        primitives::editor_bindings(t.app());
        primitives::install_tab_focus(t.app());
    }
    // Starts a save without letting it run, so the state in between can be seen.
    void start_save(const ui::WindowHandle<FileEditorWindow>& h)
    {
        (void)h.update(t.app(), [](FileEditorWindow& w, ui::Window&, ui::Context<FileEditorWindow>& cx) {
            w.save_current(cx);
        });
    }

    size_t window_count() { return t->windows().size(); }
    // Looks a window up in the map the editors are registered in. It gives nullopt when the global
    // was never set, when the key has no entry, and when the entry's window has closed. The key
    // must name the same account as the opening did, since that is part of key equality.
    std::optional<ui::WindowHandle<FileEditorWindow>> handle_for(const EditorKey& key)
    {
        if (!t->has_global<OpenFileEditors>())
            return std::nullopt;
        auto& map = t->global<OpenFileEditors>().windows;
        auto it = map.find(key);
        if (it == map.end() || !it->second.window(t.app()))
            return std::nullopt;
        return it->second;
    }
    // Dereferences without a check, so the window must still be open. Where a test expects a
    // closed one it asks the handle's window() itself.
    ui::Window& window(const ui::WindowHandle<FileEditorWindow>& h) { return *h.window(t.app()); }
    const FileEditorWindow& view(const ui::WindowHandle<FileEditorWindow>& h)
    {
        return h.root_entity()->read(t.app());
    }
    // nullopt means that no status is shown at all, which is the state of a clean, untouched file.
    std::optional<std::string> status(const ui::WindowHandle<FileEditorWindow>& h)
    {
        auto label = view(h).status_label(t.app());
        return label ? std::optional(label->text) : std::nullopt;
    }
    // Runs the queued work first and draws after it, so that text and positions looked up next
    // belong to the new state. The work may have closed the window, hence the check before
    // drawing.
    void settle(const ui::WindowHandle<FileEditorWindow>& h)
    {
        t.run_until_parked();
        if (h.window(t.app()))
            t.draw(window(h));
    }
    // Writes a local file and opens it in an editor window of the account in front, drawn once.
    std::optional<ui::WindowHandle<FileEditorWindow>> open_local(const fs::path& path, const std::string& text)
    {
        put(path, text);
        // The account is read at this moment: a test that wants a window for a certain account
        // sets Vault before calling. Without a Vault the key's last field is nullopt, as in the
        // keys the simpler tests build by hand.
        EditorKey key { path.string(), std::nullopt, open_vault_id(t.app()) };
        // The window shows the text passed here, not what it finds on disk; the put above gives
        // later saves a file to replace and the tests one to compare with.
        open_editor_window(key, std::nullopt, std::nullopt, text, t.app());
        auto h = handle_for(key);
        if (h)
            settle(*h);
        return h;
    }
};

} // namespace

// Checks the plain helpers without an app: key equality and hash, the status table, titles and
// file names.
TEST(EditorKeys, ComponentsHostsAndStatusTable)
{
    Uuid a = Uuid::new_v4();
    Uuid b = Uuid::new_v4();
    // Path, host and account must all match. Paths compare by component, so "/srv//app/./a.txt"
    // and "/srv/app/a.txt" both come down to srv, app, a.txt and are equal, while the leading
    // slash still counts: "rel/a" is not "/rel/a". An absent host differs from any given one.
    struct Case {
        EditorKey x, y;
        bool equal;
    } cases[] = {
        { { "/srv//app/./a.txt", a, std::nullopt }, { "/srv/app/a.txt", a, std::nullopt }, true },
        { { "/srv/app/a.txt", std::nullopt, std::nullopt }, { "/srv/app/a.txt", a, std::nullopt }, false },
        { { "/srv/app/a.txt", a, std::nullopt }, { "/srv/app/a.txt", b, std::nullopt }, false },
        { { "/srv/app/a.txt", std::nullopt, std::nullopt }, { "/srv/app/b.txt", std::nullopt, std::nullopt }, false },
        { { "rel/a", std::nullopt, std::nullopt }, { "/rel/a", std::nullopt, std::nullopt }, false },
        // Each account has a window of its own on one file.
        { { "/srv/app/a.txt", a, a }, { "/srv/app/a.txt", a, b }, false },
        { { "/srv/app/a.txt", a, b }, { "/srv//app/a.txt", a, b }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x.path + " vs " + c.y.path);
        EXPECT_EQ(c.x == c.y, c.equal);
        // Equal keys have to hash alike, or the map would miss the open window and a second one
        // would appear. Unequal keys may share a hash, so nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(EditorKeyHash()(c.x), EditorKeyHash()(c.y));
        }
    }

    using K = SaveState::Kind;
    using T = StatusLabel::Tone;
    // The save state and the dirty flag choose the label together. Saving and Failed win over the
    // flag, so an error stays visible while the text is still unsaved; Saved gives way to
    // "Unsaved" as soon as there are new changes. Idle and clean is the row with no label.
    struct Row {
        SaveState state;
        bool dirty;
        std::optional<StatusLabel> label;
    } rows[] = {
        { { K::Idle, {} }, false, std::nullopt },
        { { K::Idle, {} }, true, StatusLabel { "Unsaved", T::Muted } },
        { { K::Saving, {} }, false, StatusLabel { "Saving\xE2\x80\xA6", T::Muted } },
        { { K::Saving, {} }, true, StatusLabel { "Saving\xE2\x80\xA6", T::Muted } },
        { { K::Saved, {} }, false, StatusLabel { "Saved", T::Green } },
        { { K::Saved, {} }, true, StatusLabel { "Unsaved", T::Muted } },
        { { K::Failed, "Permission denied" }, false, StatusLabel { "Permission denied", T::Red } },
        { { K::Failed, "Permission denied" }, true, StatusLabel { "Permission denied", T::Red } },
    };
    for (const auto& r : rows)
        EXPECT_EQ(status_label_for(r.state, r.dirty), r.label);

    EXPECT_EQ(editor_title("notes.txt", "Local", false), "notes.txt \xE2\x80\x94 Local");
    // The dirty flag puts a mark in front and leaves the rest of the title alone. In the next
    // check an empty place takes its separator away with it.
    EXPECT_EQ(editor_title("notes.txt", "Local", true), "\xE2\x97\x8F notes.txt \xE2\x80\x94 Local");
    EXPECT_EQ(editor_title("notes.txt", "", false), "notes.txt");
    // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD (EF BF BD) and the name can be
    // drawn.
    EXPECT_EQ(editor_file_name("/home/me/bad\xFFname.txt"), "bad\xEF\xBF\xBDname.txt");
    // The root has no last component, so the path itself serves as the name.
    EXPECT_EQ(editor_file_name("/"), "/");
}

// Takes one window through typing, saving, the fading of "Saved" and a save that overlaps another.
// The text ends in CRLF, and each comparison with the file would catch a line ending that was
// changed on the way.
TEST(FileEditorWindow, OpenEditSaveAndStatus)
{
    Fixture f;
    auto path = f.dir.path() / "notes.txt";
    EditorKey key { path.string(), std::nullopt, std::nullopt };
    auto h = f.open_local(path, "hello\r\n");
    ASSERT_TRUE(h);
    EXPECT_EQ(f.window(*h).title(), "notes.txt \xE2\x80\x94 Local");
    EXPECT_FALSE(f.status(*h));

    // Opening it again only brings the window forward.
    open_editor_window(key, std::nullopt, std::nullopt, "other", f.t.app());
    EXPECT_EQ(f.window_count(), 1u);
    // The second open brought "other" along, which must not replace the text already in the
    // window.
    EXPECT_EQ(f.view(*h).editor().read(f.t.app()).text(), "hello\r\n");
    // The same path on a host is another file.
    EXPECT_FALSE(f.handle_for(EditorKey { path.string(), Uuid::new_v4(), std::nullopt }));

    // Typed text lands at the start, as the cursor of a newly opened file is there: "X" gives
    // "Xhello", then "Y" gives "XYhello".
    f.t.simulate_input(f.window(*h), "X");
    f.settle(*h);
    EXPECT_EQ(f.window(*h).title(), "\xE2\x97\x8F notes.txt \xE2\x80\x94 Local");
    EXPECT_EQ(f.status(*h), "Unsaved");

    // No queued work runs between this and the next check, so the state before the write finishes
    // can be seen.
    f.start_save(*h);
    EXPECT_EQ(f.status(*h), "Saving\xE2\x80\xA6");
    f.settle(*h);
    EXPECT_EQ(f.status(*h), "Saved");
    EXPECT_EQ(slurp(path), "Xhello\r\n");
    // The editor's own save key goes through its save hook.
    f.t.simulate_input(f.window(*h), "Y");
    f.t.simulate_keystrokes(f.window(*h), "ctrl-s");
    f.settle(*h);
    EXPECT_EQ(slurp(path), "XYhello\r\n");
    EXPECT_EQ(f.status(*h), "Saved");
    EXPECT_EQ(f.window(*h).title(), "notes.txt \xE2\x80\x94 Local");

    // A second success a second later keeps "Saved" two seconds after it.
    f.t.advance_clock(std::chrono::seconds(1));
    EXPECT_EQ(f.status(*h), "Saved");
    EXPECT_TRUE(f.window(*h).dispatch_action(actions::SaveFile {}));
    f.settle(*h);
    // The second save restarts the two seconds. After this step the first save is 2.5 s old and
    // the second 1.5 s, so "Saved" must still show; 600 ms more makes it 2.1 s since the second,
    // and the label goes.
    f.t.advance_clock(std::chrono::milliseconds(1500));
    EXPECT_EQ(f.status(*h), "Saved");
    f.t.advance_clock(std::chrono::milliseconds(600));
    EXPECT_FALSE(f.status(*h));

    // A save asked for while one runs is dropped; text typed meanwhile stays unsaved.
    f.t.simulate_input(f.window(*h), "A");
    f.settle(*h);
    f.start_save(*h);
    (void)h->update(f.t.app(), [](FileEditorWindow& w, ui::Window&, ui::Context<FileEditorWindow>& cx) {
        // Gives the save a text of its own, so that "second" would turn up on disk if this call
        // were not dropped.
        w.save("second", 1000, cx);
    });
    // The action still counts as handled, though it starts no save.
    EXPECT_TRUE(f.window(*h).dispatch_action(actions::SaveFile {}));
    // Typed before the running save gets to finish. That save took its text at its start, so the
    // file gets "XYAhello" while the editor already holds the B, and the window has to end as
    // "Unsaved" and not as "Saved".
    f.t.simulate_input(f.window(*h), "B");
    f.settle(*h);
    EXPECT_EQ(slurp(path), "XYAhello\r\n");
    EXPECT_EQ(f.status(*h), "Unsaved");
    EXPECT_EQ(f.window(*h).title(), "\xE2\x97\x8F notes.txt \xE2\x80\x94 Local");
}

TEST(FileEditorWindow, FailedSaveKeepsTextThenSucceeds)
{
    Fixture f;
    auto folder = f.dir.path() / "sub";
    fs::create_directory(folder);
    auto path = folder / "a.c";
    EditorKey key { path.string(), std::nullopt, std::nullopt };
    auto h = f.open_local(path, "int x;\n");
    ASSERT_TRUE(h);
    f.t.simulate_input(f.window(*h), "/");
    // With the folder gone, the file can't be written and can't be created again either, so the
    // save has to fail.
    fs::remove_all(folder);
    f.t.simulate_keystrokes(f.window(*h), "ctrl-s");
    f.settle(*h);
    EXPECT_EQ(f.status(*h), "No such file or directory");
    EXPECT_EQ(f.view(*h).status_label(f.t.app())->tone, StatusLabel::Tone::Red);
    EXPECT_EQ(f.view(*h).editor().read(f.t.app()).text(), "/int x;\n");
    // A failed save must not mark the text as saved, or the window would later close without
    // asking and lose it.
    EXPECT_TRUE(f.view(*h).is_dirty(f.t.app()));
    // The message stays until the next save, which succeeds once the folder is back.
    f.t.advance_clock(std::chrono::seconds(5));
    EXPECT_EQ(f.status(*h), "No such file or directory");
    fs::create_directory(folder);
    // Starting a new save replaces the old message at once, before its outcome is known.
    f.start_save(*h);
    EXPECT_EQ(f.status(*h), "Saving\xE2\x80\xA6");
    f.settle(*h);
    EXPECT_EQ(f.status(*h), "Saved");
    // The text typed before the failure is written without being typed again.
    EXPECT_EQ(slurp(path), "/int x;\n");
}

// The result of simulate_close_request tells whether the window agreed to close: true for a clean
// one, false when it stays open and asks.
TEST(FileEditorWindow, ClosingCleanAndDirtyWindows)
{
    Fixture f;
    auto path = f.dir.path() / "keep.txt";
    put(path, "old");
    EditorKey key { path.string(), std::nullopt, std::nullopt };

    // Clean: closes at once, and the next open is a new window.
    open_editor_window(key, std::nullopt, std::nullopt, "old", f.t.app());
    auto h = f.handle_for(key);
    ASSERT_TRUE(h);
    f.settle(*h);
    EXPECT_TRUE(f.t.simulate_close_request(f.window(*h)));
    f.t.run_until_parked();
    EXPECT_EQ(f.window_count(), 0u);
    // The entry has to leave the map together with the window, or the next open of this key would
    // meet a window that is gone.
    EXPECT_FALSE(f.t->global<OpenFileEditors>().windows.contains(key));

    open_editor_window(key, std::nullopt, std::nullopt, "old", f.t.app());
    // The old handle belongs to the closed window, so the new one has to be fetched.
    h = f.handle_for(key);
    ASSERT_TRUE(h);
    f.settle(*h);
    f.t.simulate_input(f.window(*h), "new ");
    f.settle(*h);

    // Dirty: the prompt opens once; Cancel keeps the window and its changes.
    EXPECT_FALSE(f.t.simulate_close_request(f.window(*h)));
    f.settle(*h);
    EXPECT_TRUE(confirm_is_open(f.view(*h).discard_confirm(), f.t.app()));
    EXPECT_TRUE(f.t.find_text(f.window(*h), "Discard unsaved changes?"));
    EXPECT_TRUE(f.t.find_text(f.window(*h), "keep.txt has unsaved changes."));
    (void)f.window(*h).dispatch_action(actions::CloseTab {}); // asking again opens no second prompt
    f.settle(*h);
    EXPECT_EQ(f.window_count(), 1u);
    // The button is found where it was last drawn, which is why the window is settled before each
    // look-up and click.
    auto cancel = f.t.find_text(f.window(*h), "Cancel");
    ASSERT_TRUE(cancel);
    f.t.simulate_click(f.window(*h), cancel->center());
    f.settle(*h);
    EXPECT_FALSE(confirm_is_open(f.view(*h).discard_confirm(), f.t.app()));
    EXPECT_EQ(f.window_count(), 1u);
    // Cancel answers the question only; the text stays unsaved, so the next close request has to
    // ask again.
    EXPECT_TRUE(f.view(*h).is_dirty(f.t.app()));

    // Discard closes without writing.
    EXPECT_FALSE(f.t.simulate_close_request(f.window(*h)));
    f.settle(*h);
    auto discard = f.t.find_text(f.window(*h), "Discard");
    ASSERT_TRUE(discard);
    f.t.simulate_click(f.window(*h), discard->center());
    f.t.run_until_parked();
    EXPECT_EQ(f.window_count(), 0u);
    EXPECT_FALSE(f.t->global<OpenFileEditors>().windows.contains(key));
    // "new " was only ever in the editor, so the file still holds what it had before the window
    // opened.
    EXPECT_EQ(slurp(path), "old");
}

// open_file_in_editor reads the file itself and opens a window only if the read succeeds. A
// refusal goes to the callback as a message instead.
TEST(FileEditorWindow, EntryPointReadsOpensAndReportsRefusals)
{
    Fixture f;
    put(f.dir.path() / "main.c", "int main(void) { return 0; }\n");
    // The length is given because a string built from the literal alone would end at its NUL byte;
    // all five bytes have to reach the file.
    put(f.dir.path() / "blob.bin", std::string("ab\0cd", 5));
    std::vector<std::string> errors;
    // Holds errors by reference, so the queued reads have to finish, through run_until_parked,
    // while errors is still in scope.
    auto report = [&](std::string message, ui::App&) { errors.push_back(std::move(message)); };

    for (const char* name : { "blob.bin", "missing.txt" })
        open_file_in_editor({ (f.dir.path() / name).string(), std::nullopt, std::nullopt }, std::nullopt, std::nullopt, f.t.app(), report);
    open_file_in_editor({ f.dir.path().string(), std::nullopt, std::nullopt }, std::nullopt, std::nullopt, f.t.app(), report);
    f.t.run_until_parked();
    // The three reads may finish in any order; sorting makes the comparison independent of it.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string> { "Can't edit a folder.", "No such file or directory",
                                                  "This file looks binary." }));
    EXPECT_EQ(f.window_count(), 0u);

    EditorKey key { (f.dir.path() / "main.c").string(), std::nullopt, std::nullopt };
    // The given name is shown as the file's place, instead of "Local", even though the key has no
    // host.
    open_file_in_editor(key, std::string("web-1"), std::nullopt, f.t.app(), report);
    f.t.run_until_parked();
    auto h = f.handle_for(key);
    ASSERT_TRUE(h);
    f.settle(*h);
    EXPECT_EQ(f.window(*h).title(), "main.c \xE2\x80\x94 web-1");
    EXPECT_EQ(f.view(*h).editor().read(f.t.app()).text(), "int main(void) { return 0; }\n");
    EXPECT_TRUE(f.t.find_text(f.window(*h), "web-1"));
    // The new window gives its editor the focus, so the user can type without clicking first.
    EXPECT_TRUE(f.window(*h).is_focused(f.view(*h).editor().read(f.t.app()).focus_handle.id()));
}

// A quit asks the editors with unsaved changes one after another: Discard closes that window and asks the next,
// Cancel keeps the program running with the text; a clean editor never asks.
TEST(FileEditorWindow, QuittingAsksEachEditorWithUnsavedChanges)
{
    Fixture f;
    std::vector<EditorKey> keys;
    std::vector<ui::WindowHandle<FileEditorWindow>> handles;
    for (const char* name : { "clean.txt", "first.txt", "second.txt" }) {
        auto path = f.dir.path() / name;
        put(path, "old");
        keys.push_back(EditorKey { path.string(), std::nullopt, std::nullopt });
        open_editor_window(keys.back(), std::nullopt, std::nullopt, "old", f.t.app());
        auto h = f.handle_for(keys.back());
        ASSERT_TRUE(h);
        f.settle(*h);
        handles.push_back(*h);
    }
    // Starts at 1 so that clean.txt, at index 0, keeps no unsaved text and must not be asked
    // about.
    for (size_t i = 1; i < handles.size(); ++i) {
        f.t.simulate_input(f.window(handles[i]), "new ");
        f.settle(handles[i]);
    }
    // Gives the lowest index whose question is open, so an answer of 2 also shows that windows 0
    // and 1 are not asking. Closed windows are skipped before their view is read.
    auto asking = [&]() -> std::optional<size_t> {
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i].window(f.t.app()) && confirm_is_open(f.view(handles[i]).discard_confirm(), f.t.app()))
                return i;
        return std::nullopt;
    };
    // A failed ASSERT inside a lambda leaves only the lambda. The callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
    auto click = [&](size_t i, const char* label) {
        auto at = f.t.find_text(f.window(handles[i]), label);
        ASSERT_TRUE(at) << label;
        f.t.simulate_click(f.window(handles[i]), at->center());
        f.t.run_until_parked();
    };

    f.t->request_quit();
    f.settle(handles[1]);
    // The request is held back, not refused: the program quits later if each question is answered
    // with Discard.
    EXPECT_FALSE(f.t->is_quitting());
    ASSERT_EQ(asking(), 1u);
    EXPECT_TRUE(f.t.find_text(f.window(handles[1]), "first.txt has unsaved changes."));
    ASSERT_NO_FATAL_FAILURE(click(1, "Discard"));
    EXPECT_FALSE(handles[1].window(f.t.app()));
    f.settle(handles[2]);
    // Discard in the first window moves the same quit on to the next one, with no second
    // request_quit.
    ASSERT_EQ(asking(), 2u);
    EXPECT_FALSE(f.t->is_quitting());
    ASSERT_NO_FATAL_FAILURE(click(2, "Cancel"));
    EXPECT_FALSE(f.t->is_quitting());
    // Cancel ends the whole quit but brings nothing back: first.txt was already discarded, so
    // clean.txt and second.txt are the two that remain.
    EXPECT_EQ(f.window_count(), 2u);
    EXPECT_TRUE(f.view(handles[2]).is_dirty(f.t.app()));

    // The cancelled quit is over, so it has to be asked for anew. It starts with second.txt, the
    // one window that still has unsaved text.
    f.t->request_quit();
    f.settle(handles[2]);
    ASSERT_EQ(asking(), 2u);
    ASSERT_NO_FATAL_FAILURE(click(2, "Discard"));
    // With the last question answered the quit goes through; the clean window, still open, does
    // not hold it up.
    EXPECT_TRUE(f.t->is_quitting());
    for (const char* name : { "clean.txt", "first.txt", "second.txt" })
        EXPECT_EQ(slurp(f.dir.path() / name), "old");
}

// Under a lock the window shows nothing of the file (its text, name and place, the title too) and takes no input:
// typing, the save key and the Save button change and write nothing. The unlock brings the text back, unchanged,
// with the editor's focus.
TEST(FileEditorWindow, LockedWindowShowsNothingAndTakesNoInput)
{
    Fixture f;
    f.t->set_global(AppPhase { phase_ready });
    auto path = f.dir.path() / "secret.conf";
    EditorKey key { path.string(), std::nullopt, std::nullopt };
    auto h = f.open_local(path, "token=1\n");
    ASSERT_TRUE(h);
    ASSERT_TRUE(f.t.find_text(f.window(*h), "secret.conf"));
    // Remembered while it is visible, because under the lock the button can't be found by its
    // text. The click below aims at this old position.
    auto save_button = f.t.find_text(f.window(*h), "Save");
    ASSERT_TRUE(save_button);
    f.t.simulate_input(f.window(*h), "A");
    f.settle(*h);
    // There has to be unsaved text before the lock, so that a save getting through would change
    // the file.
    ASSERT_EQ(f.status(*h), "Unsaved");

    set_app_phase(f.t.app(), phase_signed_out);
    f.settle(*h);
    // A settle draws once, after the queued work. The second one runs whatever that draw queued
    // and draws the result.
    f.settle(*h);
    EXPECT_FALSE(f.t.find_text(f.window(*h), "secret.conf"));
    EXPECT_FALSE(f.t.find_text(f.window(*h), "Local"));
    EXPECT_FALSE(f.t.find_text(f.window(*h), "Save"));
    EXPECT_EQ(f.window(*h).title(), locked_window_title);
    f.t.simulate_input(f.window(*h), "B");
    f.t.simulate_keystrokes(f.window(*h), "ctrl-s");
    f.t.simulate_click(f.window(*h), save_button->center());
    f.settle(*h);
    // Read from the editor itself and not from the screen: the A from before the lock is kept,
    // while the B typed during it never arrived.
    EXPECT_EQ(f.view(*h).editor().read(f.t.app()).text(), "Atoken=1\n");
    EXPECT_EQ(slurp(path), "token=1\n") << "the file was written while locked";

    set_app_phase(f.t.app(), phase_ready);
    f.settle(*h);
    f.settle(*h);
    EXPECT_TRUE(f.t.find_text(f.window(*h), "secret.conf"));
    // Typed without a click first, so it arrives only if the unlock gave the focus back. "AC" also
    // shows that the cursor stayed behind the A.
    f.t.simulate_input(f.window(*h), "C");
    f.settle(*h);
    EXPECT_EQ(f.view(*h).editor().read(f.t.app()).text(), "ACtoken=1\n") << "the editor lost its focus to the lock";
}

// The account that opened the files leaves: every window closes without asking, its unsaved text goes, nothing is
// written, and the sessions offered for saving are dropped.
TEST(FileEditorWindow, ClosingAllForAnAccountThatLeaves)
{
    Fixture f;
    auto path = f.dir.path() / "a.txt";
    put(path, "a");
    EditorKey key { path.string(), std::nullopt, std::nullopt };
    open_editor_window(key, std::nullopt, std::nullopt, "a", f.t.app());
    // b.txt is never put on disk; the window opens all the same, as it is handed its text.
    open_editor_window(EditorKey { (f.dir.path() / "b.txt").string(), std::nullopt, std::nullopt }, std::nullopt, std::nullopt, "b",
                       f.t.app());
    auto h = f.handle_for(key);
    ASSERT_TRUE(h);
    f.settle(*h);
    // One window has unsaved text and the other none, so both kinds are covered. An ordinary close
    // would ask in this one.
    f.t.simulate_input(f.window(*h), "X");
    f.settle(*h);
    ASSERT_EQ(f.window_count(), 2u);
    close_all_editor_windows(f.t.app());
    f.t.run_until_parked();
    EXPECT_EQ(f.window_count(), 0u);
    EXPECT_TRUE(f.t->global<OpenFileEditors>().windows.empty());
    EXPECT_TRUE(f.t->global<OpenFileEditors>().host_sessions.empty());
    EXPECT_EQ(slurp(path), "a");
}

// An account that leaves the device takes its windows along, whichever account is in front: the closed window's
// text goes unwritten; the front account's window and one opened with no account stay.
TEST(FileEditorWindow, ClosingTheWindowsOfAVaultThatLeft)
{
    Fixture f;
    Uuid gone = Uuid::new_v4();
    Uuid front = Uuid::new_v4();
    // Puts the account in front and then opens the file, as open_local takes the owner from the
    // account in front. With nullopt the Vault is left as it is, so the window with no account has
    // to be opened first, before any Vault is set.
    auto open_for = [&](std::optional<Uuid> vault, const char* name) {
        if (vault)
            f.t->set_global(Vault { "v", *vault, {} });
        auto h = f.open_local(f.dir.path() / name, "old");
        // ASSERT_TRUE can't stand here: it returns without a value, and this lambda returns a
        // handle.
        EXPECT_TRUE(h);
        return *h;
    };
    auto none = open_for(std::nullopt, "none.txt");
    auto leaving = open_for(gone, "gone.txt");
    // Unsaved text makes sure that the window closes without its usual question.
    f.t.simulate_input(f.window(leaving), "X");
    f.settle(leaving);
    auto staying = open_for(front, "front.txt");
    ASSERT_EQ(f.window_count(), 3u);
    // The callback says whether an account is still on the device. A window with no account has no
    // id to ask about, and it stays.
    close_editor_windows_of_gone_vaults([&](const Uuid& v) { return v == front; }, f.t.app());
    f.t.run_until_parked();
    EXPECT_FALSE(leaving.window(f.t.app()));
    EXPECT_TRUE(staying.window(f.t.app()));
    EXPECT_TRUE(none.window(f.t.app()));
    EXPECT_EQ(f.t->global<OpenFileEditors>().windows.size(), 2u);
    EXPECT_EQ(slurp(f.dir.path() / "gone.txt"), "old");
}

// A quit with unsaved text in a concealed window (under a lock, or its account not in front) asks in that window
// where the user sees it, naming no file: Cancel keeps the program and the text, Discard closes it and quits.
TEST(FileEditorWindow, QuittingAsksVisiblyInAConcealedWindow)
{
    // The two ways a window gets concealed; the quit must behave the same in both.
    enum class Hidden { Lock, OtherAccount };
    for (Hidden hidden : { Hidden::Lock, Hidden::OtherAccount }) {
        SCOPED_TRACE(hidden == Hidden::Lock ? "lock" : "other account");
        Fixture f;
        f.t->set_global(AppPhase { phase_ready });
        f.t->set_global(Vault { "a", Uuid::new_v4(), {} });
        auto path = f.dir.path() / "secret.conf";
        EditorKey key { path.string(), std::nullopt, std::nullopt };
        auto h = f.open_local(path, "old");
        ASSERT_TRUE(h);
        f.t.simulate_input(f.window(*h), "new ");
        f.settle(*h);
        if (hidden == Hidden::Lock)
            set_app_phase(f.t.app(), phase_signed_out);
        else
            f.t->set_global(Vault { "b", Uuid::new_v4(), {} });
        // The window still belongs to account "a": a new Vault in front changes what may be shown,
        // not who owns the window.
        f.settle(*h);
        auto click = [&](const char* label) {
            auto at = f.t.find_text(f.window(*h), label);
            ASSERT_TRUE(at) << label;
            f.t.simulate_click(f.window(*h), at->center());
            f.t.run_until_parked();
        };

        f.t->request_quit();
        f.settle(*h);
        f.settle(*h);
        EXPECT_FALSE(f.t->is_quitting());
        EXPECT_TRUE(confirm_is_open(f.view(*h).discard_confirm(), f.t.app()));
        EXPECT_TRUE(f.t.find_text(f.window(*h), "Discard unsaved changes?"));
        // The wording stands in for "secret.conf has unsaved changes.", since a concealed window
        // must not give the file's name away.
        EXPECT_TRUE(f.t.find_text(f.window(*h), "This window has unsaved changes"));
        EXPECT_FALSE(f.t.find_text(f.window(*h), "secret.conf"));
        ASSERT_NO_FATAL_FAILURE(click("Cancel"));
        EXPECT_FALSE(f.t->is_quitting());
        EXPECT_TRUE(f.view(*h).is_dirty(f.t.app()));

        // Cancel ended the first quit, so Discard needs a new request to answer.
        f.t->request_quit();
        f.settle(*h);
        f.settle(*h);
        ASSERT_NO_FATAL_FAILURE(click("Discard"));
        EXPECT_TRUE(f.t->is_quitting());
        EXPECT_EQ(slurp(path), "old");
    }
}

// Each account opens a file in a window of its own: another account's window on the file, concealed, does not
// stand in for it. An open keeps the account it started for: a read that ends after a switch opens that account's
// window, concealed, and leaves the focus where it is.
TEST(FileEditorWindow, EachAccountHasItsOwnWindowOnAFile)
{
    Fixture f;
    f.t->set_global(AppPhase { phase_ready });
    Uuid a = Uuid::new_v4();
    Uuid b = Uuid::new_v4();
    auto path = f.dir.path() / "notes.txt";
    put(path, "old");
    // The key names no account, yet window_of finds the window under one: the account in front
    // when the open starts is filled in.
    auto open = [&] { open_file_in_editor({ path.string(), std::nullopt, std::nullopt }, std::nullopt, std::nullopt, f.t.app(), {}); };
    auto window_of = [&](const Uuid& vault) { return f.handle_for({ path.string(), std::nullopt, vault }); };

    f.t->set_global(Vault { "a", a, {} });
    open();
    f.t.run_until_parked();
    auto mine = window_of(a);
    ASSERT_TRUE(mine);
    // Unsaved text sets a's window apart from the file, so b's window can be shown to have read
    // the disk and not taken over a's text.
    f.t.simulate_input(f.window(*mine), "A ");
    f.settle(*mine);

    f.t->set_global(Vault { "b", b, {} });
    open();
    f.t.run_until_parked();
    auto theirs = window_of(b);
    ASSERT_TRUE(theirs) << "b's open was taken for a's concealed window";
    f.settle(*theirs);
    f.settle(*mine);
    EXPECT_EQ(f.window_count(), 2u);
    EXPECT_EQ(f.view(*theirs).editor().read(f.t.app()).text(), "old");
    EXPECT_TRUE(f.view(*mine).concealed(f.t.app()));
    EXPECT_FALSE(f.view(*theirs).concealed(f.t.app()));
    EXPECT_EQ(f.window(*mine).title(), locked_window_title);

    // An open b starts, with a in front when its read ends.
    ASSERT_TRUE(f.t.simulate_close_request(f.window(*theirs)));
    f.t.run_until_parked();
    ASSERT_FALSE(window_of(b));
    open();
    // open() has only queued the read; it runs in the step after this switch. The window must
    // still go to b, who asked for it.
    f.t->set_global(Vault { "a", a, {} });
    f.t.run_until_parked();
    auto late = window_of(b);
    ASSERT_TRUE(late) << "the read opened a window for the account in front when it ended";
    f.settle(*late);
    EXPECT_TRUE(f.view(*late).concealed(f.t.app()));
    EXPECT_FALSE(f.t.find_text(f.window(*late), "notes.txt"));
    EXPECT_FALSE(f.window(*late).is_active());
    // a's unsaved text has come through both switches and b's opens untouched.
    EXPECT_EQ(f.view(*mine).editor().read(f.t.app()).text(), "A old");
}

// A concealed window's title bar still moves, minimises and closes the window. Closing it with another account's
// text unsaved asks nothing and drops nothing: the window is minimised. With nothing unsaved it closes.
TEST(FileEditorWindow, AConcealedWindowsTitleBarStillWorks)
{
    // control is where the mouse is pressed, unsaved decides whether text is typed first, and the
    // last three are the outcome expected.
    struct Case {
        const char* name;
        const char* control; // element id
        bool unsaved;
        bool closes, minimised, moved;
    };
    // The two close rows press the same button and differ only in unsaved text: with it the window
    // is minimised, without it the window goes.
    const Case cases[] = {
        { "drag", "file-editor-titlebar", true, false, false, true },
        { "minimise", "minimize", true, false, true, false },
        { "close with unsaved text", "close", true, false, true, false },
        { "close with nothing unsaved", "close", false, true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.t->set_global(AppPhase { phase_ready });
        f.t->set_global(Vault { "a", Uuid::new_v4(), {} });
        auto path = f.dir.path() / "secret.conf";
        auto h = f.open_local(path, "old");
        ASSERT_TRUE(h);
        if (c.unsaved) {
            f.t.simulate_input(f.window(*h), "new ");
            f.settle(*h);
        }
        f.t->set_global(Vault { "b", Uuid::new_v4(), {} });
        f.settle(*h);
        f.settle(*h);
        ui::Window& w = f.window(*h);
        auto at = f.t.bounds_of(w, c.control);
        ASSERT_TRUE(at);
        // Left of the caption buttons, on the bar itself, for the drag.
        ui::Point point = std::string_view(c.control) == "file-editor-titlebar"
            ? ui::Point { at->origin.x + 60, at->origin.y + at->size.height / 2 }
            : at->center();
        // Pressed and released at one point with no movement between, so the press alone has to
        // start the window move in the drag row.
        f.t.simulate_mouse_down(w, point);
        f.t.simulate_mouse_up(w, point);
        f.t.run_until_parked();
        EXPECT_EQ(!h->window(f.t.app()), c.closes);
        // The window is gone in this case, and w refers to it, so nothing below may run.
        if (c.closes)
            continue;
        f.settle(*h);
        EXPECT_EQ(w.is_minimized(), c.minimised);
        if (c.moved) {
            EXPECT_EQ(ui::test::window_moves_started(w), 1);
        }
        // A question here would reach someone other than the owner of the text, so neither its
        // state nor its wording may appear.
        EXPECT_FALSE(confirm_is_open(f.view(*h).discard_confirm(), f.t.app()));
        EXPECT_FALSE(f.t.find_text(w, "Discard unsaved changes?"));
        EXPECT_EQ(f.view(*h).editor().read(f.t.app()).text(), c.unsaved ? "new old" : "old");
    }
}

// "Discard unsaved changes?" asked while the account was in front names its file: under a lock or with another
// account in front it is not drawn and a click where its Discard was drops nothing; it is back, as it was, when
// the account is in front again.
TEST(FileEditorWindow, AQuestionAskedBeforeALockWaitsForItsAccount)
{
    enum class Hidden { Lock, OtherAccount };
    for (Hidden hidden : { Hidden::Lock, Hidden::OtherAccount }) {
        SCOPED_TRACE(hidden == Hidden::Lock ? "lock" : "other account");
        Fixture f;
        install_front_owner_watch(f.t.app());
        f.t->set_global(AppPhase { phase_ready });
        // Kept for the whole round, because the way back needs the same id; a Vault with a new one
        // would be another account.
        Vault mine { "a", Uuid::new_v4(), {} };
        f.t->set_global(Vault(mine));
        auto path = f.dir.path() / "secret.conf";
        auto h = f.open_local(path, "old");
        ASSERT_TRUE(h);
        f.t.simulate_input(f.window(*h), "new ");
        f.settle(*h);
        EXPECT_FALSE(f.t.simulate_close_request(f.window(*h)));
        f.settle(*h);
        // Its position is kept for a click once the question is no longer drawn.
        auto discard = f.t.find_text(f.window(*h), "Discard");
        ASSERT_TRUE(discard);
        ASSERT_TRUE(f.t.find_text(f.window(*h), "secret.conf has unsaved changes."));

        if (hidden == Hidden::Lock)
            set_app_phase(f.t.app(), phase_signed_out);
        else
            f.t->set_global(Vault { "b", Uuid::new_v4(), {} });
        f.settle(*h);
        f.settle(*h);
        EXPECT_FALSE(f.t.find_text(f.window(*h), "Discard unsaved changes?"));
        EXPECT_FALSE(f.t.find_text(f.window(*h), "secret.conf"));
        f.t.simulate_click(f.window(*h), discard->center());
        f.settle(*h);
        ASSERT_TRUE(h->window(f.t.app())) << "a click where the question was closed the window";
        // The window is still there and so is the text: the click did not reach the hidden
        // Discard.
        EXPECT_TRUE(f.view(*h).is_dirty(f.t.app()));

        if (hidden == Hidden::Lock)
            set_app_phase(f.t.app(), phase_ready);
        else
            f.t->set_global(Vault(mine));
        f.settle(*h);
        f.settle(*h);
        EXPECT_TRUE(f.t.find_text(f.window(*h), "secret.conf has unsaved changes.")) << "the question did not come back";
        // Looked up again instead of using the old position, so the click goes to the button as it
        // is drawn now.
        auto back = f.t.find_text(f.window(*h), "Discard");
        ASSERT_TRUE(back);
        f.t.simulate_click(f.window(*h), back->center());
        f.t.run_until_parked();
        // No quit was asked for here, so Discard closes just this window, and without writing.
        EXPECT_FALSE(h->window(f.t.app()));
        EXPECT_EQ(slurp(path), "old");
    }
}
