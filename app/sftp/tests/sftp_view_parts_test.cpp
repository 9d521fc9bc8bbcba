// The browser view's pieces that need no window: the progress toast's fill and titles, and the delete question's name.
#include "app/assets/asset_source.h"
#include "app/components/theme_access.h"
#include "app/sftp/clipboard_copy.h"
#include "app/sftp/entry_icon.h"
#include "app/theme/app_theme.h"
#include "app/sftp/sftp_view.h"
#include "app/sftp/sftp_view_parts.h"
#include "app/vault_lists/row_data.h"
#include "ui/text_system.h"
#include "ui/test/fake_platform.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::app {
namespace {

// The port is appended only when it tells the reader something: 2222 gives
// "files.example.net:2222", while 22 gives the bare host name. A port of 0 is treated the same way
// as 22, so ":0" never reaches the label.
TEST(SftpHostAddress, PortOnlyWhenNotTwentyTwo)
{
    struct Case {
        uint16_t port;
        const char* expected;
    } cases[] = { { 2222, "files.example.net:2222" }, { 22, "files.example.net" }, { 0, "files.example.net" } };
    for (const auto& c : cases) {
        // The expectation below doesn't stop the loop on failure, so the trace is what tells which
        // row went wrong.
        SCOPED_TRACE(c.port);
        SshHost host;
        host.hostname = "files.example.net";
        host.port = c.port;
        EXPECT_EQ(sftp_host_address(host), c.expected);
    }
}

// Each label gets one width, in the order given: its shaped text plus the padding of 12, plus 20
// more for the badged "projects". The same word is passed with 0 and with 2, so the extra 20 is
// the only difference between the first two results.
TEST(SftpColumnLabels, ShapedWidthPlusPaddingAndTheExtraWidthOfABadgedLabel)
{
    ui::test::TestApp t;
    auto& text = ui::TextSystem::instance();
    ui::Font font { .family = "sans-serif", .features = {}, .fallbacks = {}, .weight = 700 };
    // No labels give an empty vector, not a single padding-only width.
    EXPECT_TRUE(column_label_widths({}, text, font, 13, 20, 12).empty());
    // The expected width is measured with a copy of the font at weight 400, while the call under
    // test is handed the 700 one. If the function used the font as passed, the two would be shaped
    // at different weights.
    ui::Font regular = font;
    regular.weight = 400;
    float shaped = text.measure_width("projects", regular, 13);
    // A shaped width of zero would let the sums below pass without the text having been measured
    // at all.
    ASSERT_GT(shaped, 0.0f);
    // Measured at weight 400 whatever the font asks for.
    std::vector<float> widths = column_label_widths({ { "projects", 0 }, { "projects", 2 }, { "", 1 } }, text, font, 13, 20, 12);
    // This has to stop the test on failure, since the lines below index up to element 2.
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_FLOAT_EQ(widths[0], shaped + 12);
    EXPECT_FLOAT_EQ(widths[1], shaped + 12 + 20);
    // An empty label with a 1 beside it gets the padding alone: no shaped text and no extra 20.
    EXPECT_FLOAT_EQ(widths[2], 12);
}

// The second argument is what lands on the clipboard; the first, such as "Path copied", does not.
TEST(SftpClipboardCopy, EveryCopyReplacesTheClipboard)
{
    ui::test::TestApp t;
    copy_text_to_clipboard("Path copied", "/srv/a.txt", nullptr, t.app());
    EXPECT_EQ(t.platform().clipboard, "/srv/a.txt");
    // The path copied above is still on the clipboard here, so finding it empty afterwards proves
    // that an empty text is written too and not skipped. The order of the two copies matters for
    // that.
    copy_text_to_clipboard("Name copied", "", nullptr, t.app());
    EXPECT_EQ(t.platform().clipboard, "");
}

// The expected values follow (completed + share of the current item) / items, where the share is
// done / total, held to at most 1 and taken as 0 while the total is 0. For 2 of 4 completed and 50
// of 100 bytes that is 2.5 / 4 = 0.625. Anything short of all items completed stops at 0.99, so a
// full bar means the count is complete, not just the bytes.
TEST(SftpTransferToast, ProgressFraction)
{
    struct Case {
        uint64_t items, completed, done, total;
        float expected;
    } cases[] = {
        { 4, 2, 0, 0, 0.5f },        // the third of four, size not reported yet
        { 4, 2, 50, 100, 0.625f },   // the third half done
        { 4, 3, 100, 100, 0.99f },   // the last one done in bytes but not counted: never full early
        { 4, 4, 0, 0, 1.0f },
        { 1, 0, 200, 100, 0.99f },   // bytes past the total count as the whole item
        { 0, 0, 0, 0, 0.0f },        // an empty batch counts as one item
        { 0, 1, 0, 0, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " " << c.completed << " " << c.done << "/" << c.total);
        // The item count goes in through the constructor; the rest is set afterwards, as it would
        // change while a batch runs.
        TransferProgress p(c.items);
        p.completed_items = c.completed;
        p.bytes_done = c.done;
        p.bytes_total = c.total;
        EXPECT_FLOAT_EQ(transfer_progress_fraction(p), c.expected);
    }
}

// The three counts are uploads, downloads and copies, in that order, and the flag picks the
// finished form. The verb depends on which counts are non-zero, not on how large they are: 0, 2, 0
// is "Downloading", but 0, 2, 1 mixes two kinds and becomes "Transferring".
TEST(SftpTransferToast, Titles)
{
    EXPECT_EQ(transfer_toast_title(1, 0, 0, false), "Uploading");
    EXPECT_EQ(transfer_toast_title(0, 2, 0, false), "Downloading");
    EXPECT_EQ(transfer_toast_title(0, 0, 3, false), "Copying");
    EXPECT_EQ(transfer_toast_title(0, 2, 1, false), "Transferring");
    EXPECT_EQ(transfer_toast_title(1, 0, 0, true), "Uploaded");
    EXPECT_EQ(transfer_toast_title(0, 1, 0, true), "Downloaded");
    EXPECT_EQ(transfer_toast_title(0, 0, 1, true), "Copied");
    EXPECT_EQ(transfer_toast_title(1, 1, 1, true), "Transferred");
}

// The limit applies to the name itself and the dots come on top, so a cut name is 51 characters
// long: the first 48 plus "...".
TEST(SftpDeleteQuestion, NameIsCutAfter48Characters)
{
    std::string exact(48, 'a');
    // Exactly 48 characters still fit, which pins the boundary from the inside; the next line adds
    // one more to pin it from the outside.
    EXPECT_EQ(delete_name_label(exact), exact);
    EXPECT_EQ(delete_name_label(exact + "b"), exact + "...");
    // Characters, not bytes: 48 two-byte letters stay whole.
    std::string wide;
    for (int i = 0; i < 48; ++i)
        wide += "\xC3\xA9";
    // This name is 96 bytes long. A limit counted in bytes would cut it after 24 letters.
    EXPECT_EQ(delete_name_label(wide), wide);
    EXPECT_EQ(delete_name_label(wide + "x"), wide + "...");
    // An empty name stays empty and gets no dots.
    EXPECT_EQ(delete_name_label(""), "");
}

// Without work in flight the badge wrapper lays out like the bare icon; with it the 12 px badge sits 3 px beyond
// the icon's lower right corner on both axes.
TEST(SftpBusyBadge, OverlapsTheCornerOnlyWhileBusy)
{
    ui::test::TestApp t;
    install_app_asset_source(t.app());
    // The scene's builder reads theme_colors, so the theme has to be set up before the scene
    // opens.
    init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
    // The builder captures this by reference and reads it on each build, so one scene can show
    // both states.
    bool busy = false;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            auto icon = [](const char* id) { return ui::AnyElement(ui::div().id(id).size(ui::px(16))); };
            // Both rows hold a 16 px icon followed by a 4 px marker. The distance from the icon to
            // the marker shows how much room the icon, bare or wrapped, takes in its row.
            return ui::div()
                .flex()
                .flex_row()
                .items_start()
                .p(ui::px(10))
                .child(ui::div().id("bare-row").flex().child(icon("bare")).child(ui::div().id("after-bare").size(ui::px(4))))
                .child(ui::div().id("badged-row").flex().child(with_busy_badge(icon("badged"), busy, theme_colors(t.app()).background, t.app()))
                           .child(ui::div().id("after-badged").size(ui::px(4))));
        },
        { 200, 100 });
    ui::Window& w = *h.window(t.app());
    t.draw(w);
    auto bare = t.bounds_of(w, "bare"), badged = t.bounds_of(w, "badged");
    auto after_bare = t.bounds_of(w, "after-bare"), after_badged = t.bounds_of(w, "after-badged");
    // The optionals are dereferenced below, so a missing element has to end the test here.
    ASSERT_TRUE(bare && badged && after_bare && after_badged);
    // The rows sit side by side at different x positions, so distances within each row are
    // compared, not absolute positions.
    EXPECT_EQ(after_bare->origin.x - bare->origin.x, after_badged->origin.x - badged->origin.x);
    EXPECT_EQ(badged->size, bare->size);
    // While idle the badge is not in the tree at all, as opposed to being there but hidden.
    EXPECT_FALSE(t.bounds_of(w, "busy-badge"));

    // Changing the flag alone does nothing to the frame already drawn: the window has to be
    // refreshed and drawn again before the badge can have bounds.
    busy = true;
    w.refresh();
    t.draw(w);
    auto badge = t.bounds_of(w, "busy-badge");
    // The icon is measured again so that badge and icon are compared within the same frame.
    badged = t.bounds_of(w, "badged");
    ASSERT_TRUE(badge && badged);
    EXPECT_FLOAT_EQ(badge->size.width, 12);
    EXPECT_FLOAT_EQ(badge->size.height, 12);
    // With the icon's left edge at x, its right edge is x + 16 and the badge's is x + 19. Being 12
    // wide, the badge starts at x + 7 and covers the icon's last 9 px.
    EXPECT_FLOAT_EQ(badge->right(), badged->right() + 3);
    EXPECT_FLOAT_EQ(badge->origin.y + badge->size.height, badged->origin.y + badged->size.height + 3);
    // The badge takes no room of its own.
    EXPECT_EQ(t.bounds_of(w, "after-badged")->origin.x - badged->origin.x, after_bare->origin.x - bare->origin.x);
}

// The part of a name the rename box selects: a file's name up to its last extension; a folder's, a dotfile's and
// an extensionless name whole.
TEST(SftpRenameSelection, SelectsTheNameWithoutItsLastExtension)
{
    // end is the offset where the selection stops, counted from the start of the name.
    struct Case {
        std::string_view name;
        bool folder;
        size_t end;
    };
    // The last dot decides, so "archive.tar.gz" stops at 11, after "archive.tar". A dot at offset
    // 0 starts no extension: ".bashrc" is selected whole, while ".config.bak" stops at 7, before
    // its second dot. A final dot is left out, giving 8 for "trailing.". For a folder dots mean
    // nothing, so "photos.2024" is selected to 11.
    for (const Case& c : { Case { "notes.txt", false, 5 }, Case { "archive.tar.gz", false, 11 },
                           Case { "README", false, 6 }, Case { ".bashrc", false, 7 }, Case { ".config.bak", false, 7 },
                           Case { "trailing.", false, 8 }, Case { "photos.2024", true, 11 }, Case { "", false, 0 } }) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(rename_selection_end(c.name, c.folder), c.end);
    }
}

// Each reason a cancel kept something is said as it was: changed sources are not said to be unreadable, and a mix
// of reasons says each one's.
TEST(SftpCancelTexts, EachKeptDestinationGivesItsOwnReason)
{
    // Builds a leftover from its destination and lets the caller set only the fields that matter;
    // the rest keep their defaults.
    auto leftover = [](const char* destination, auto&& set) {
        CancelLeftover left { destination };
        set(left);
        return left;
    };
    // replaced_file chooses the wording for a single file, "its source changed". Without it the
    // same source_changed flag speaks of a folder, "some of its files changed".
    const CancelLeftover changed_file = leftover("/srv/notes.txt", [](auto& l) { l.replaced_file = l.source_changed = true; });
    const CancelLeftover changed_folder = leftover("/srv/project", [](auto& l) { l.source_changed = true; });
    const CancelLeftover both = leftover("/srv/project", [](auto& l) { l.source_changed = l.unsure = true; });
    const CancelLeftover unread_file = leftover("/srv/notes.txt", [](auto& l) { l.replaced_file = l.unsure = true; });
    // With no flag set, the message falls back to the reason that the folder holds files the
    // cancelled transfer did not write.
    const CancelLeftover others = leftover("/srv/shared", [](auto&) {});
    const CancelLeftover temporary = leftover("/srv/big.bin", [](auto& l) {
        // temporaries_only drops the "was kept" sentence, so only the temporary is mentioned.
        l.temporaries_only = true;
        // An entry holds the folder, the name, the size in bytes and whether it is a partly sent
        // temporary. A fifth value, used further down, says it may be gone already.
        l.files_left = { { "/srv", ".big.bin.a1b2c3.part", 10, true } };
    });
    // Its rename went out unanswered: the server may have given it its final name.
    const CancelLeftover renamed = leftover("/srv/notes.txt", [](auto& l) {
        l.temporaries_only = true;
        l.files_left = { { "/srv", ".notes.txt.a1b2c3.part", 21, true, true } };
    });
    // Three statements in one message: why the folder was kept, then the temporary known to
    // remain, then the one that may be gone. The last two must stay apart, because only the first
    // of them is certain.
    const CancelLeftover kept_and_maybe = leftover("/srv/project", [](auto& l) {
        l.files_left = { { "/srv/project", ".a.bin.a1b2c3.part", 10, true }, { "/srv/project", ".b.bin.d4e5f6.part", 21, true, true } };
    });
    struct Case {
        const char* name;
        std::vector<CancelLeftover> left;
        const char* message;
    };
    // Leftovers with different reasons get a sentence each, in list order. Two folders with the
    // same reason are merged into a count, "2 folders were kept", even though here both entries
    // are the same destination.
    const Case cases[] = {
        { "a temporary that may be gone", { renamed }, "notes.txt may have left .notes.txt.a1b2c3.part in /srv." },
        { "kept, a temporary, and one that may be gone", { kept_and_maybe },
          "project was kept: it holds files the cancelled transfer did not write. It also left the partly sent "
          ".a.bin.a1b2c3.part in /srv/project. It may also have left .b.bin.d4e5f6.part in /srv/project." },
        { "a file whose source changed", { changed_file }, "notes.txt was kept: its source changed while it was sent." },
        { "a folder whose files changed", { changed_folder }, "project was kept: some of its files changed while they were sent." },
        { "changed and unread", { both },
          "project was kept: some of its files changed while they were sent, and others could not be told from files "
          "of the same size and time." },
        { "a file not read back", { unread_file },
          "notes.txt was kept: it could not be told from another file of the same size and time." },
        { "only a temporary", { temporary }, "big.bin left the partly sent .big.bin.a1b2c3.part in /srv." },
        { "mixed reasons", { changed_file, others },
          "notes.txt was kept: its source changed while it was sent. shared was kept: it holds files the cancelled "
          "transfer did not write." },
        { "others' files only", { others, others }, "2 folders were kept: they hold files the cancelled transfers did not write." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cancel_leftover_message(c.left), c.message);
    }
}

// The temporaries a sweep could not tell from another's files, told by name and folder.
TEST(SftpSwitchedTransfers, TheKeptTemporariesAreNamedWithTheirFolders)
{
    // The path is split at its last slash into the name and the folder the message gives. One
    // entry has a size range and the other has none, and both are worded alike.
    StrandedTemporary big;
    big.path = "/srv/up/project/.big1.k3m9q2.part";
    big.size_min = 1000;
    big.size_max = 22'000'000;
    StrandedTemporary old; // from before sizes were kept
    old.path = "/srv/up/.notes.txt.a1b2c3.part";
    auto one = kept_temporaries_text({ big }, "fixture");
    EXPECT_EQ(one.title, "Partly sent file kept");
    EXPECT_EQ(one.message, "An earlier transfer left the partly sent .big1.k3m9q2.part in /srv/up/project on fixture. It "
                           "was kept: it could not be told from another file.");
    // Several files are joined by semicolons in the order given, and the host is said once after
    // the last. Title and closing sentence both turn plural.
    auto two = kept_temporaries_text({ big, old }, "fixture");
    EXPECT_EQ(two.title, "Partly sent files kept");
    EXPECT_EQ(two.message, "An earlier transfer left the partly sent .big1.k3m9q2.part in /srv/up/project; the partly "
                           "sent .notes.txt.a1b2c3.part in /srv/up on fixture. They were kept: they could not be told "
                           "from other files.");
}

// What a switch of accounts did to an account's transfers, as the note tells it once the account is back: stopped
// and finished named or counted, then what the stopped ones left where.
TEST(SftpSwitchedTransfers, TheNoteSaysWhatStoppedWhatFinishedAndWhatWasLeft)
{
    // The second field is the error that cut the clean-up short. Its text does not appear in the
    // sentence, but having one changes the wording from what was kept to what was left behind.
    CancelLeftover cut { "/srv/up/project", "the SFTP session was closed" };
    // The sizes add up to 22,000,008 bytes, shown as 22.0 MB. The temporary comes after b.txt
    // here, yet the sentence groups by folder and names it together with a.txt.
    cut.files_left = { { "/srv/up/project", "a.txt", 6 },
                       { "/srv/up/project/sub", "b.txt", 2 },
                       { "/srv/up/project", ".big1.k3m9q2.part", 22'000'000, true } };
    CancelLeftover one { "/srv/up/notes.txt", "no answer from the SFTP server" };
    one.files_left = { { "/srv/up", "notes.txt", 6 } };
    // An error but no files: there is nothing to count, so the sentence only says where something
    // was written.
    CancelLeftover folders_only { "/srv/up/empty", "the SFTP session was closed" };
    // Without an error this is a folder kept on purpose, and its sentence doesn't mention the
    // host.
    CancelLeftover kept { "/srv/up/shared", std::nullopt };
    CancelLeftover kept_and_temporary = kept;
    kept_and_temporary.files_left = { { "/srv/up/shared", ".c.txt.a1b2c3.part", 100, true } };
    // A file upload cut before its file took its name leaves only its temporary.
    CancelLeftover unfinished { "/srv/up/big.bin" };
    unfinished.temporaries_only = true;
    unfinished.files_left = { { "/srv/up", ".big.bin.z9y8x7.part", 4096, true } };
    // The switch closed the session while the server held the answer to the final rename, or to the first write.
    CancelLeftover renamed { "/srv/up/notes.txt", "the SFTP session was closed" };
    renamed.files_left = { { "/srv/up", ".notes.txt.a1b2c3.part", 21, true, true } };
    CancelLeftover cut_and_renamed = cut;
    // A file that may be gone is left out of the count, so the total stays at 3 files and this one
    // gets a sentence of its own.
    cut_and_renamed.files_left.push_back({ "/srv/up/project/sub", ".c.txt.d4e5f6.part", 3, true, true });
    CancelLeftover unfinished_renamed = unfinished;
    unfinished_renamed.error.reset();
    // The same leftover as above except for this flag, which turns "left the partly sent" into
    // "may have left".
    unfinished_renamed.files_left[0].may_be_gone = true;
    // left is a reference, so the leftovers above must outlive the loop that reads these rows.
    struct Sentence {
        const char* name;
        const CancelLeftover& left;
        const char* host;
        const char* sentence;
    };
    for (const Sentence& c : {
             Sentence { "cut", cut, "fixture",
                        "project left 3 files (22.0 MB) on fixture: a.txt and the partly sent .big1.k3m9q2.part in "
                        "/srv/up/project; b.txt in /srv/up/project/sub." },
             Sentence { "one file", one, "web", "notes.txt left 1 file (6 B) on web: notes.txt in /srv/up." },
             Sentence { "folders only", folders_only, "web", "empty left what it had written in /srv/up/empty on web." },
             Sentence { "kept", kept, "web", "shared was kept: it holds files the cancelled transfer did not write." },
             Sentence { "kept with a temporary", kept_and_temporary, "web",
                        "shared was kept: it holds files the cancelled transfer did not write. It also left the partly "
                        "sent .c.txt.a1b2c3.part in /srv/up/shared on web." },
             Sentence { "only a temporary", unfinished, "web",
                        "big.bin left the partly sent .big.bin.z9y8x7.part in /srv/up on web." },
             Sentence { "a cut clean-up whose temporary may be gone", renamed, "web",
                        "notes.txt may have left .notes.txt.a1b2c3.part in /srv/up on web." },
             Sentence { "counted without the temporary that may be gone", cut_and_renamed, "fixture",
                        "project left 3 files (22.0 MB) on fixture: a.txt and the partly sent .big1.k3m9q2.part in "
                        "/srv/up/project; b.txt in /srv/up/project/sub. It may also have left .c.txt.d4e5f6.part in "
                        "/srv/up/project/sub on fixture." },
             Sentence { "only a temporary that may be gone", unfinished_renamed, "web",
                        "big.bin may have left .big.bin.z9y8x7.part in /srv/up on web." },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(switched_leftover_sentence(c.left, c.host), c.sentence);
    }

    // The three lists in switched are the names stopped, the names finished and ready-made
    // sentences about what was left.
    struct Case {
        const char* name;
        SwitchedTransfers switched;
        const char* title;
        const char* message;
    };
    // In each of the first two lists a single item is named and several are counted: "big.bin was
    // stopped", but "2 items were stopped". When both lists have entries the title speaks of
    // stopping, and the last row has it in the plural with one item stopped and two finished.
    // Leftover sentences are appended unchanged at the end.
    const Case cases[] = {
        { "one stopped", { { "big.bin" }, {}, {} }, "Transfer stopped", "big.bin was stopped when you switched accounts." },
        { "several stopped", { { "a", "b" }, {}, {} }, "Transfers stopped", "2 items were stopped when you switched accounts." },
        { "one finished", { {}, { "notes.txt" }, {} }, "Transfer finished",
          "notes.txt had finished when you switched accounts." },
        { "stopped, finished and left", { { "project" }, { "a.txt", "b.txt" }, { "project left 3 files (18.9 MB) in /p on web." } },
          "Transfers stopped",
          "project was stopped when you switched accounts. 2 items had finished when you switched accounts. project left 3 "
          "files (18.9 MB) in /p on web." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = switched_transfers_text(c.switched);
        EXPECT_EQ(text.title, c.title);
        EXPECT_EQ(text.message, c.message);
    }
}

} // namespace
} // namespace vh::app
