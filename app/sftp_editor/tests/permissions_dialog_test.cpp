/*
 * Checks the mode formatting and parsing functions, then drives the permissions dialog in a test
 * window. A dialog test builds a fixture, hands a request to open(), and acts on the dialog
 * through clicks, keystrokes or direct updates. Results are read back from the dialog's entity,
 * from the drawn text, and from the list that the request's submit callback fills. Request, dialog
 * handle and click counter are shared pointers, because the scene's builder keeps its own copies
 * of them. The request has to be stored before the dialog is opened, and queued work is run before
 * a save is checked.
 */
#include "app/sftp_editor/permissions_dialog.h"

#include "primitives/dialog/dialog_view.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/click_witness.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

// Mode text has three octal digits, padded with zeros, and gains a fourth in front when a setuid,
// setgid or sticky bit is set. File type bits are dropped: 0100644 gives "644". The leading "d" or
// "-" of the symbolic form comes from the separate directory flag, not from the mode.
TEST(PermissionModes, TextsAndParsing)
{
    // A special bit shares the execute column: lowercase when execute is set too, uppercase when
    // it is not. So 04755 gives "rws" for the owner, while 04655, whose owner digit 6 lacks
    // execute, gives "rwS". Setgid does the same in the group column, and sticky uses "t" or "T"
    // in the last one.
    struct Case {
        uint32_t mode;
        bool dir;
        const char* numeric;
        const char* symbolic;
    } cases[] = {
        { 0100644, false, "644", "-rw-r--r--" }, { 055, false, "055", "----r-xr-x" }, { 0, true, "000", "d---------" },
        { 04755, false, "4755", "-rwsr-xr-x" }, { 04655, false, "4655", "-rwSr-xr-x" },
        { 02770, true, "2770", "drwxrws---" }, { 02760, true, "2760", "drwxrwS---" },
        { 01777, true, "1777", "drwxrwxrwt" }, { 01776, true, "1776", "drwxrwxrwT" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mode_text(c.mode), c.numeric);
        EXPECT_EQ(symbolic_mode(c.mode, c.dir), c.symbolic);
    }
    // Three or four octal digits are accepted, with spaces around them but not between them. "000"
    // is a real mode of 0, so a result has to be tested for presence and not for being nonzero.
    struct Parse {
        const char* text;
        std::optional<uint32_t> mode;
    } parses[] = {
        { "0755", 0755 }, { " 755 ", 0755 }, { "7777", 07777 }, { "000", 0 },
        { "75", std::nullopt }, { "08", std::nullopt }, { "77777", std::nullopt }, { "rwx", std::nullopt },
        { "", std::nullopt }, { "7 5 5", std::nullopt },
    };
    for (const auto& p : parses)
        EXPECT_EQ(parse_mode_text(p.text), p.mode) << p.text;
}

namespace {

// What the browser's callback was handed, with the picked accounts as the pickers show them.
struct Saved {
    // Expected without file type bits: a dialog opened with 0100755 saves 0775 after one bit is
    // added.
    uint32_t mode = 0;
    // Empty when the change carries no id. An id without a name is kept, with an empty string as
    // the name.
    std::optional<primitives::AccountOption> owner;
    std::optional<primitives::AccountOption> group;
    std::vector<PermissionsTarget> entries;
};

// The submit callback set in open() captures this fixture's address, so the fixture has to stay in
// place while a dialog can still save.
struct DialogFixture {
    ui::test::TestApp t;
    std::shared_ptr<const primitives::DialogHandle<PermissionsDialog>> dialog =
        std::make_shared<const primitives::DialogHandle<PermissionsDialog>>();
    // Bound to the object that dialog owns, so it has to be declared after dialog. The scene holds
    // the same handle, which is why opening through this reference opens the dialog in the window.
    const primitives::DialogHandle<PermissionsDialog>& handle = *dialog;
    std::shared_ptr<std::optional<PermissionsRequest>> pending = std::make_shared<std::optional<PermissionsRequest>>();
    std::vector<Saved> saved;
    // Clicks that went past the dialog.
    std::shared_ptr<int> behind = std::make_shared<int>(0);
    ui::WindowHandle<ui::test::Scene> scene;

    DialogFixture()
    {
        // Key handling is set up on the app before the window exists; later tests send enter and
        // ctrl-a to the mode field.
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        scene = t.open_scene(
            [dialog = dialog, pending = pending, behind = behind](ui::Window&) {
                // The click witness comes before the dialog's anchor among the children, so it
                // lies behind the dialog and counts the clicks that the dialog lets through.
                return ui::AnyElement(ui::div().size_full().child(ui::test::click_witness(behind)).child(permissions_dialog_anchor(dialog, [pending] {
                    auto r = std::move(*pending);
                    // Moving out of an optional leaves it engaged with a moved-from value, so it
                    // is reset explicitly. Each stored request is thus handed out once.
                    pending->reset();
                    return r;
                })));
            },
            { 900, 800 });
    }
    ui::Window& window() { return t.window(scene.id()); }

    ui::Entity<PermissionsDialog> open(PermissionsRequest request)
    {
        // Replaces any callback the caller has set. Results are appended, so a test that opens the
        // dialog twice finds its second save at index 1.
        request.on_submit = [this](const PermissionsChange& change, const std::vector<PermissionsTarget>& targets, ui::App&) {
            auto account = [](std::optional<uint32_t> id, const std::optional<std::string>& name) {
                return id ? std::optional(primitives::AccountOption { name.value_or(""), *id }) : std::nullopt;
            };
            saved.push_back({ change.mode, account(change.owner_id, change.owner_name),
                              account(change.group_id, change.group_name), targets });
        };
        *pending = std::move(request);
        // The anchor's callback fetches the stored request, so this has to follow the assignment
        // above. Running the queued work and drawing then give the dialog its content and layout
        // before the entity is returned.
        handle.set_open(true, window(), t.app());
        t.run_until_parked();
        t.draw(window());
        return handle.view()->read(t.app()).content;
    }
    const PermissionsDialog& view(const ui::Entity<PermissionsDialog>& d) { return d.read(t.app()); }
    std::string typed(const ui::Entity<PermissionsDialog>& d) { return view(d).numeric_input().read(t.app()).text.str(); }
    // Clicks the centre of the element with this id. It draws first so that the bounds match the
    // current layout, and again so that text lookups see the result. A failed assertion here
    // leaves only this helper; the calling test goes on.
    void click(const std::string& id)
    {
        t.draw(window());
        auto bounds = t.bounds_of(window(), id);
        ASSERT_TRUE(bounds) << id;
        t.simulate_click(window(), bounds->center());
        t.draw(window());
    }
    // Sets the picker's selection directly and notifies its observers, without opening its list.
    // Passing no option clears the choice.
    void select(const ui::Entity<primitives::ComboBoxState<primitives::AccountOption>>& state, std::optional<primitives::AccountOption> option)
    {
        state.update(t.app(), [&](primitives::ComboBoxState<primitives::AccountOption>& s, auto& cx) {
            s.selected = option;
            cx.notify();
        });
    }
};

const std::vector<AccountOption> users = { { "root", 0 }, { "deploy", 1000 }, { "www", 33 } };

} // namespace

TEST(PermissionsDialog, BitsAndTypedModeStayInStep)
{
    DialogFixture f;
    auto d = f.open({ .targets = { { "/srv/run.sh", 0 } }, .owner_choices = users, .group_choices = users,
                      .current_owner = 1000, .current_group = 33, .name = "run.sh", .initial_mode = 0100755 });
    EXPECT_TRUE(f.t.find_text(f.window(), "Change ownership and access for run.sh"));
    EXPECT_TRUE(f.t.find_text(f.window(), "Save permissions"));
    EXPECT_TRUE(f.t.find_text(f.window(), "-rwxr-xr-x"));
    EXPECT_EQ(f.typed(d), "755");
    EXPECT_FALSE(f.view(d).changed(f.t.app()));

    // The disabled button saves nothing.
    f.click("perm-save");
    EXPECT_TRUE(f.saved.empty());

    // Each click flips one bit of the mode. Setuid turns 0755 into 04755, then clearing the
    // owner's execute bit (0100) gives 04655. The typed text and the symbolic text follow both
    // times.
    f.click("perm-special-Setuid");
    EXPECT_EQ(f.typed(d), "4755");
    EXPECT_TRUE(f.t.find_text(f.window(), "-rwsr-xr-x"));
    f.click("perm-Execute-0");
    EXPECT_EQ(f.typed(d), "4655");
    EXPECT_TRUE(f.t.find_text(f.window(), "-rwSr-xr-x"));
    EXPECT_TRUE(f.view(d).changed(f.t.app()));

    // Typed text: valid values apply, anything else leaves the mode.
    for (const char* bad : { "75", "08", "77777", "rwx" }) {
        // Calls the change handler directly, so the bad text never enters the field itself. The
        // mode has to stay at 04655 from the clicks above.
        d.update(f.t.app(), [&](PermissionsDialog& v, ui::Context<PermissionsDialog>& cx) { v.on_numeric_mode_changed(bad, cx); });
        EXPECT_EQ(f.view(d).mode(), 04655u) << bad;
    }
    d.update(f.t.app(), [](PermissionsDialog& v, ui::Context<PermissionsDialog>& cx) { v.on_numeric_mode_changed(" 0755 ", cx); });
    EXPECT_EQ(f.view(d).mode(), 0755u);
    // The dialog was opened with 0100755, so the comparison leaves the file type bits out;
    // otherwise 0755 would count as a change.
    EXPECT_FALSE(f.view(d).changed(f.t.app()));

    // Another owner, then the first one again: unchanged.
    f.select(f.view(d).owner_state(), primitives::AccountOption { "root", 0 });
    EXPECT_TRUE(f.view(d).changed(f.t.app()));
    f.select(f.view(d).owner_state(), primitives::AccountOption { "deploy", 1000 });
    EXPECT_FALSE(f.view(d).changed(f.t.app()));

    // The number in a bit's id picks the class: 0 is the owner, 1 the group. Group write adds 020,
    // so 0755 becomes 0775.
    f.click("perm-Write-1");
    f.click("perm-save");
    f.t.run_until_parked();
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].mode, 0775u);
    EXPECT_EQ(f.saved[0].owner, (primitives::AccountOption { "deploy", 1000 }));
    EXPECT_EQ(f.saved[0].group, (primitives::AccountOption { "www", 33 }));
    ASSERT_EQ(f.saved[0].entries.size(), 1u);
    EXPECT_EQ(f.saved[0].entries[0].path, "/srv/run.sh");
}

// A disabled Save ignores the click and lets it travel on to what lies behind the dialog; enabled, the click is the
// button's alone.
TEST(PermissionsDialog, ADisabledButtonLetsTheClickThroughAnEnabledOneStopsIt)
{
    DialogFixture f;
    auto d = f.open({ .targets = { { "/srv/run.sh", 0 } }, .owner_choices = users, .group_choices = users,
                      .current_owner = 1000, .current_group = 33, .name = "run.sh", .initial_mode = 0100644 });
    f.click("perm-save");
    EXPECT_TRUE(f.saved.empty());
    EXPECT_EQ(*f.behind, 1);

    // Adds the owner's execute bit, 0644 to 0744, which is the change that enables Save.
    f.click("perm-Execute-0");
    ASSERT_TRUE(f.view(d).changed(f.t.app()));
    *f.behind = 0;
    f.click("perm-save");
    f.t.run_until_parked();
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].mode, 0744u);
    EXPECT_EQ(*f.behind, 0);
}

TEST(PermissionsDialog, SeveralItemsUnknownOwnerAndEnterSaves)
{
    DialogFixture f;
    // An owner id that is not offered shows "Unknown" and counts as a change at once; saving sends no owner.
    auto d = f.open({ .targets = { { "/a", 0 }, { "/b", 1 } }, .owner_choices = users, .group_choices = users,
                      .current_owner = 4242, .current_group = std::nullopt, .name = "", .initial_mode = 0644 });
    // (the subtitle wraps in the 440 px panel)
    EXPECT_TRUE(f.t.find_text(f.window(), "Apply the same ownership and access to 2"));
    EXPECT_TRUE(f.t.find_text(f.window(), "Apply to items"));
    EXPECT_TRUE(f.t.find_text(f.window(), "Unknown"));
    EXPECT_TRUE(f.view(d).changed(f.t.app()));

    // A typed valid value wins at save even without a change event.
    f.view(d).numeric_input().update(f.t.app(), [](primitives::SingleLineInput& i, auto& cx) { i.set_text("600", cx); });
    d.update(f.t.app(), [&](PermissionsDialog& v, ui::Context<PermissionsDialog>& cx) { v.save(f.window(), cx); });
    f.t.run_until_parked();
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].mode, 0600u);
    EXPECT_FALSE(f.saved[0].owner);
    EXPECT_FALSE(f.saved[0].group);
    EXPECT_EQ(f.saved[0].entries.size(), 2u);

    // Enter in the numeric field saves the unchanged values too.
    auto again = f.open({ .targets = { { "/c", 0 } }, .owner_choices = users, .group_choices = users,
                          .current_owner = 0, .current_group = 0, .name = "c", .initial_mode = 0640 });
    f.t.draw(f.window());
    f.t.draw(f.window());
    auto field = f.view(again).numeric_input();
    f.window().focus(field.read(f.t.app()).focus_handle);
    f.t.simulate_keystrokes(f.window(), "enter");
    f.t.run_until_parked();
    // The mode and both ids equal the initial ones, so a click on Save would do nothing here;
    // Enter goes through regardless.
    ASSERT_EQ(f.saved.size(), 2u);
    EXPECT_EQ(f.saved[1].mode, 0640u);
    // Id 0 is a real account and must not be taken for a missing one.
    EXPECT_EQ(f.saved[1].owner, (primitives::AccountOption { "root", 0 }));
}

TEST(PermissionsDialog, NoOwnerKnownAndShortModes)
{
    DialogFixture f;
    // Nothing known and nothing chosen is no change; a bit is.
    auto d = f.open({ .targets = { { "/srv/bin", 1 } }, .owner_choices = users, .group_choices = users,
                      .current_owner = std::nullopt, .current_group = std::nullopt, .name = "bin", .initial_mode = 055,
                      .is_directory = true });
    EXPECT_FALSE(f.view(d).changed(f.t.app()));
    EXPECT_EQ(f.typed(d), "055");
    EXPECT_TRUE(f.t.find_text(f.window(), "d---r-xr-x"));
    // Sets 0400, so 055 becomes 0455; the second click takes it away again. The dialog compares
    // with the initial mode and does not remember that it was touched.
    f.click("perm-Read-0");
    EXPECT_EQ(f.typed(d), "455");
    EXPECT_TRUE(f.view(d).changed(f.t.app()));
    f.click("perm-Read-0");
    EXPECT_FALSE(f.view(d).changed(f.t.app()));

    // Typed into the field: each valid text moves the bits, others leave them.
    f.window().focus(f.view(d).numeric_input().read(f.t.app()).focus_handle);
    // Selects the old "055" so that the next input replaces it instead of joining it.
    f.t.simulate_keystrokes(f.window(), "ctrl-a");
    f.t.simulate_input(f.window(), " 0700 ");
    f.t.draw(f.window());
    EXPECT_EQ(f.view(d).mode(), 0700u);
    EXPECT_TRUE(f.t.find_text(f.window(), "drwx------"));
    // Typed after the existing text, this makes the field's content invalid, and the last valid
    // mode stays.
    f.t.simulate_input(f.window(), "9");
    EXPECT_EQ(f.view(d).mode(), 0700u);

    // Cancel closes without a save.
    f.click("perm-cancel");
    // Lets a second of test time pass and draws again, so that the closed dialog is gone from the
    // window before its text is looked for.
    f.t.advance_clock(std::chrono::seconds(1));
    f.t.run_until_parked();
    f.t.draw(f.window());
    EXPECT_TRUE(f.saved.empty());
    EXPECT_FALSE(f.t.find_text(f.window(), "Numeric mode"));
}

// An option's label is the name followed by the id in brackets, or the bare id when the name is
// empty: { "", 1001 } reads "1001".
TEST(PermissionsDialog, AccountsAreOfferedAsNameAndIdOrTheIdAlone)
{
    DialogFixture f;
    // A host whose listing gives ids but no names (long names that are not "ls -l" lines): every option still reads.
    std::vector<AccountOption> owners = { { "", 1001 }, { "root", 0 } };
    auto d = f.open({ .targets = { { "/srv/a", 0 } }, .owner_choices = owners, .group_choices = owners,
                      .current_owner = 1001, .current_group = 0, .name = "a", .initial_mode = 0644 });
    // The fields show the current choice by its label.
    EXPECT_TRUE(f.t.find_text(f.window(), "1001"));
    EXPECT_TRUE(f.t.find_text(f.window(), "root (0)"));
}

TEST(PermissionsDialog, PickersAndModeFieldAreTheApplicationsOwn)
{
    DialogFixture f;
    // Id 1001 appears twice on purpose: both entries stay in the list, and the unnamed first one
    // is selected.
    std::vector<AccountOption> owners = { { "", 1001 }, { "root", 0 }, { "again", 1001 } };
    auto d = f.open({ .targets = { { "/srv/a", 0 } }, .owner_choices = owners, .group_choices = owners,
                      .current_owner = 1001, .current_group = 7, .name = "a", .initial_mode = 0644 });
    // The owner entries filter by their labels, in the request's order; the first entry with the current id is
    // the choice, and an id no entry has leaves none.
    const auto& owner = f.view(d).owner_state().read(f.t.app());
    std::vector<std::optional<std::string>> labels;
    // The list can hold other kinds of entry than options, so only the options are collected.
    for (const auto& entry : owner.options)
        if (const auto* option = std::get_if<primitives::ComboBoxOption<primitives::AccountOption>>(&entry))
            labels.push_back(option->label);
    EXPECT_EQ(labels, (std::vector<std::optional<std::string>> { "1001", "root (0)", "again (1001)" }));
    EXPECT_EQ(owner.selected, (std::optional<primitives::AccountOption>({ "", 1001 })));
    EXPECT_FALSE(f.view(d).group_state().read(f.t.app()).selected);
    // The mode field is a form field like the others: its selection follows the rounded-selection setting.
    EXPECT_TRUE(f.view(d).numeric_input().read(f.t.app()).selection_corner_radius);
}
