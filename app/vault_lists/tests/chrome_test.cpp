// The shared styling and option sets: RGB to HSL, the control sizes and the select option
// sets of the dialogs, the settings and the list headers.
#include "app/vault_lists/combobox_options.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/select_options.h"

#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;
using primitives::SelectOption;
using primitives::SelectState;

namespace {

// Compares channel by channel with a tolerance of 1e-4, because fractions such as 1/3 or 7/12 have
// no exact float value. The checks do not stop at the first mismatch, so a failure shows each
// channel that is off.
void expect_hsla(ui::Hsla got, ui::Hsla want)
{
    EXPECT_NEAR(got.h, want.h, 1e-4);
    EXPECT_NEAR(got.s, want.s, 1e-4);
    EXPECT_NEAR(got.l, want.l, 1e-4);
    EXPECT_NEAR(got.a, want.a, 1e-4);
}

// Flattens a select's entries into strings, so that a test can compare a whole menu, its order
// included, in one assertion. An option gives its label, with " (none)" added when it carries no
// value, and a heading gives "# " and its text. An entry of neither kind adds nothing to the
// result.
template<typename T>
std::vector<std::string> labels(const SelectState<T>& s)
{
    std::vector<std::string> out;
    for (const auto& e : s.entries) {
        if (const auto* o = std::get_if<SelectOption<T>>(&e))
            out.push_back(o->item.label + (o->value ? "" : " (none)"));
        else if (const auto* l = std::get_if<primitives::MenuLabel>(&e))
            out.push_back("# " + l->text);
    }
    return out;
}

} // namespace

TEST(RgbToHsl, FollowsTheStandardConversionWithClampedChannels)
{
    struct Case {
        Rgba in;
        ui::Hsla out;
    };
    // The last row, worked through: the largest channel is 0.6 and the smallest 0.2, so lightness
    // is 0.4 and saturation 0.4 / 0.8 = 0.5. Blue is largest, so the hue is (0.2 - 0.4) / 0.4 + 4
    // = 3.5 sixths, which is 7/12. The grey, white and black rows have no spread between channels;
    // their hue and saturation must come out as 0, not as the result of a division by zero.
    for (const Case& c : std::vector<Case> {
             { { 1, 0, 0, 1 }, { 0, 1, 0.5f, 1 } },
             { { 0, 1, 0, 0.5f }, { 1.0f / 3, 1, 0.5f, 0.5f } },
             { { 0, 0, 1, 1 }, { 2.0f / 3, 1, 0.5f, 1 } },
             { { 1, 0, 1, 1 }, { 5.0f / 6, 1, 0.5f, 1 } }, // red largest, g - b negative: 6 added
             { { 0.5f, 0.5f, 0.5f, 1 }, { 0, 0, 0.5f, 1 } },
             { { 1, 1, 1, 1 }, { 0, 0, 1, 1 } },
             { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
             { { 1.5f, -0.5f, 0, 1 }, { 0, 1, 0.5f, 1 } }, // out of range: clamped first
             { { 0.2f, 0.4f, 0.6f, 1 }, { 7.0f / 12, 0.5f, 0.4f, 1 } },
         }) {
        // The rows share the assertions in expect_hsla, so the trace is what tells which colour
        // failed.
        SCOPED_TRACE(::testing::Message() << c.in.r << "," << c.in.g << "," << c.in.b);
        expect_hsla(to_hsla(c.in), c.out);
    }
}

TEST(ControlSizes, TheSmallPresetReplacesTheLargeOne)
{
    // Starts from an empty look, so whatever is set afterwards comes from the large preset.
    FieldLook large = control_size_style({}, true);
    EXPECT_EQ(large.base.height, ui::rems(2));
    EXPECT_EQ(large.base.padding_left, ui::rems(0.625f));
    EXPECT_EQ(large.base.gap_x, ui::rems(0.5f));
    // The large preset leaves the text size and the top padding unset, which is different from
    // setting them to zero.
    EXPECT_FALSE(large.base.text.font_size.has_value());
    EXPECT_FALSE(large.base.padding_top.has_value());
    // The small preset is laid over the large look, not over an empty one. The height must go from
    // 2 to 1.5 rem and the gap from 0.5 to 0.25 rem; a preset that only filled in unset values
    // would keep the large numbers.
    FieldLook small = control_size_style(large, false);
    EXPECT_EQ(small.base.height, ui::rems(1.5f));
    EXPECT_EQ(small.base.padding_right, ui::rems(0.5f));
    EXPECT_EQ(small.base.gap_y, ui::rems(0.25f));
    EXPECT_EQ(small.base.corner_radii, ui::Corners<ui::Pixels>::all(6));
    EXPECT_EQ(small.base.text.font_size, ui::rems(0.875f));
}

TEST(FieldStyle, BorderlessKeepsAnInvisibleBorderAndNoFocusRing)
{
    ui::test::TestApp t;
    // The flag chooses the borderless variant: false here for a dialog's field, true below for the
    // sort select.
    FieldLook field = style_select_field(control_size_style({}, true), false, t.app());
    EXPECT_EQ(field.base.min_width, ui::rems(12));
    EXPECT_EQ(field.base.border_left, 1);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(field.focus_visible.has_value());
    EXPECT_EQ(field.focus_visible->outline_width, 2);
    EXPECT_NEAR(field.focus_visible->outline_color->a, 0.2f, 1e-6);
    EXPECT_FALSE(field.base.cursor.has_value()); // usePointerCursor is off without settings
    EXPECT_EQ(field.menu->max_height, 256);

    // The border keeps its 1 px width and only its colour is fully transparent, so the field takes
    // the same space as one with a visible border. Hover still has a style, though the focus ring
    // and the minimum width are gone.
    FieldLook sort = style_select_field({}, true, t.app());
    EXPECT_EQ(sort.base.border_top, 1);
    EXPECT_EQ(sort.base.border_color->a, 0);
    EXPECT_FALSE(sort.base.min_width.has_value());
    EXPECT_FALSE(sort.focus_visible.has_value());
    EXPECT_TRUE(sort.hover.has_value());

    // The combo box has a focus style too, but one without an outline width: its focus shows in
    // the border colour, which the combo box look test checks on drawn pixels.
    FieldLook combo = style_combobox_field({}, t.app());
    ASSERT_TRUE(combo.focus_visible.has_value());
    EXPECT_FALSE(combo.focus_visible->outline_width.has_value());
}

TEST(DialogOptionSets, FixedAndVaultBackedEntries)
{
    // The first argument decides whether "Saved profile" is offered at all; the second is the
    // current choice.
    EXPECT_EQ(labels(host_auth_mode_options(true, HostAuthMode::Profile)),
              (std::vector<std::string> { "Saved profile", "Manual password", "Direct key" }));
    EXPECT_EQ(labels(host_auth_mode_options(false, HostAuthMode::Password)),
              (std::vector<std::string> { "Manual password", "Direct key" }));
    EXPECT_EQ(labels(profile_auth_mode_options()), (std::vector<std::string> { "None", "Password", "SSH key" }));
    // Without a key type passed in, nothing is preselected.
    EXPECT_FALSE(key_type_options().selected.has_value());
    EXPECT_EQ(text_of(HostAuthMode::Profile), "profile");
    EXPECT_EQ(text_of(SshKeyType::Rsa4096), "rsa4096");

    // No keys: the host dialog's select holds only "No key"; the identity dialog's also the heading.
    std::vector<VaultEntry<SshKey>> none;
    EXPECT_EQ(labels(key_options(none, std::nullopt, "")), (std::vector<std::string> { "No key (none)" }));
    // A heading passed in becomes the first entry; std::nullopt, as in the call before, leaves it
    // out.
    EXPECT_EQ(labels(key_options(none, "Saved SSH keys", std::nullopt)),
              (std::vector<std::string> { "# Saved SSH keys", "No key (none)" }));

    // Two keys of one name: the id decides which is chosen; a missing or malformed id chooses nothing.
    const Uuid a = Uuid::new_v7_at(1), b = Uuid::new_v7_at(2);
    SshKey k;
    k.name = "same";
    std::vector<VaultEntry<SshKey>> keys { { a, k }, { b, k } };
    // Both options read "same", so comparing the label alone would also accept the first key. The
    // id in the expected value is what makes this check tell them apart.
    EXPECT_EQ(key_options(keys, std::nullopt, b.to_string()).selected, (KeyOption { "same", b }));
    // A well-formed id that no key in the list has, as when the chosen key is gone.
    EXPECT_FALSE(key_options(keys, std::nullopt, Uuid::new_v7_at(3).to_string()).selected.has_value());
    EXPECT_FALSE(key_options(keys, std::nullopt, "nope").selected.has_value());

    std::vector<VaultEntry<SshHostGroup>> groups { { a, { "prod", std::nullopt } } };
    // For groups the "No group" option goes after the groups, while the package select below puts
    // its own first.
    auto g = group_options(groups, none_option<GroupOption>("No group"), a);
    EXPECT_EQ(labels(g), (std::vector<std::string> { "prod", "No group (none)" }));
    EXPECT_EQ(g.selected, (GroupOption { "prod", a }));
    // An id without a group selects nothing; it does not fall back to "No group".
    EXPECT_FALSE(group_options(groups, none_option<GroupOption>("No group"), b).selected.has_value());

    // The snippet dialog's packages: "No package" first, then the packages in vault order, unsorted.
    std::vector<VaultEntry<SnippetPackage>> packages { { b, { "web", std::nullopt } }, { a, { "db", std::nullopt } } };
    // The input order is picked to expose sorting: `a` has the earlier id and "db" the earlier
    // name, so a sort by either would put "db" before "web".
    auto p = package_options(packages, none_option<PackageOption>("No package"), a);
    EXPECT_EQ(labels(p), (std::vector<std::string> { "No package (none)", "web", "db" }));
    EXPECT_EQ(p.selected, (PackageOption { "db", a }));

    std::vector<VaultEntry<SshIdentity>> identities;
    // Without identities the select has no entries at all, unlike the key select, which still
    // offers "No key".
    EXPECT_TRUE(identity_options(identities, "", {}).entries.empty());

    auto install = installable_key_options(installable_key_records(keys), b);
    // The keys share one name, so only the id shows that the second one was selected after the
    // conversion to installable records.
    EXPECT_EQ(install.selected->key_id, b);
}

TEST(SettingsOptionSets, TheSortMenu)
{
    auto sort = sort_mode_options(SortMode::AlphabeticalAsc);
    // The rows under the heading have the order and the labels of sort_mode_table.
    EXPECT_EQ(labels(sort), (std::vector<std::string> { "# Sorting mode", "Newest to oldest", "Oldest to newest", "A-Z",
                                                        "Z-A" }));
    EXPECT_EQ(sort.selected, SortMode::AlphabeticalAsc);
    // The option set comes without a change handler; reacting to a choice is left to the code that
    // uses the set.
    EXPECT_FALSE(sort.on_change);
}

TEST(SelectFields, EachFieldHasItsOwnIdAndPlaceholder)
{
    std::set<std::string_view> ids;
    // Walks the enum by number, 0 to 7. The set drops duplicates, so two fields with one id would
    // leave fewer than 8 entries. A field added to SelectField is covered only once this bound and
    // the expected size are raised.
    for (int f = 0; f < 8; ++f)
        ids.insert(select_field_id(SelectField(f)));
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(select_field_placeholder(SelectField::HostIdentity), "Production Admin");
    EXPECT_EQ(select_field_placeholder(SelectField::IdentityKey), "Production Ed25519");
    EXPECT_FALSE(select_field_placeholder(SelectField::HostAuthMode).has_value());
}

TEST(ComboBoxOptionSets, FontsThemesAndAccounts)
{
    auto terminal = font_family_options("terminal-font-family", std::string("Hack Nerd Font"), {});
    // The count is fixed, so a change to the built-in font list has to be made here as well.
    ASSERT_EQ(terminal.options.size(), 7u);
    EXPECT_EQ(terminal.selected, (FontFamilySetting { "Hack Nerd Font" }));
    auto app_fonts = font_family_options("appearance-app-font-family", std::nullopt, {});
    ASSERT_EQ(app_fonts.options.size(), 2u);
    // With no font set, no option is preselected.
    EXPECT_FALSE(app_fonts.selected.has_value());

    // A theme the list lacks is still the choice.
    auto themes = theme_name_options({ "Vornhale Dark", "Vornhale Light" }, std::string("Gone"), {});
    EXPECT_EQ(themes.selected, (ThemeNameSetting { "Gone" }));

    auto owners = account_options({ { "root", 0 }, { "", 1000 }, { "www", 33 } }, 33, {});
    // std::get throws if the entry is not an option, so a heading in this place would fail the
    // test.
    auto label_of = [&](size_t i) { return *std::get<primitives::ComboBoxOption<AccountOption>>(owners.options[i]).label; };
    EXPECT_EQ(label_of(0), "root (0)");
    // An account with an empty name is labelled by its number alone, without parentheses.
    EXPECT_EQ(label_of(1), "1000");
    EXPECT_EQ(owners.selected, (AccountOption { "www", 33 }));
    // Unlike the theme list, an id that no account has leaves the selection empty.
    EXPECT_FALSE(account_options({ { "root", 0 } }, 5, {}).selected.has_value());
}

// The footer's Cancel and primary buttons, left to right: a click runs the action of an enabled button only, as a
// form that submits or an installation that runs disables them.
TEST(DialogFooterButtons, ADisabledButtonIgnoresItsClick)
{
    struct Case {
        const char* name;
        bool cancel_disabled;
        bool primary_disabled;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "both enabled", false, false, { "cancel", "primary" } },
        { "the primary disabled", false, true, { "cancel" } },
        { "both disabled", true, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::TestApp t;
        // Both handlers append here, so the vector records which buttons ran and in what order. It
        // lives outside the scene's builder, as the builder may run again for a later frame.
        std::vector<std::string> calls;
        auto h = t.open_scene(
            [&](ui::Window& w) {
                return ui::AnyElement(dialog_footer_with_buttons(
                    { .cancel_id = "footer-cancel",
                      .cancel_disabled = c.cancel_disabled,
                      .on_cancel = [&](ui::Window&, ui::App&) { calls.push_back("cancel"); },
                      .primary_id = "footer-primary",
                      .primary_label = "Save",
                      .primary_disabled = c.primary_disabled,
                      .primary_spinner = c.primary_disabled,
                      .on_primary = [&](ui::Window&, ui::App&) { calls.push_back("primary"); } },
                    w, t.app()));
            },
            { 400, 100 });
        ui::Window& w = *h.window(t.app());
        auto cancel = t.find_text(w, "Cancel"), save = t.find_text(w, "Save");
        // The spinner is on whenever the primary button is disabled, so this also checks that the
        // label stays drawn beside it.
        ASSERT_TRUE(cancel && save);
        EXPECT_LT(cancel->origin.x, save->origin.x);
        // Both buttons are clicked in each case, Cancel first, which is the order the expected
        // lists follow. The position is looked up by id and must exist, so a missing entry in
        // `calls` means that the click was ignored and not that the button was absent.
        for (const char* id : { "footer-cancel", "footer-primary" }) {
            auto b = t.bounds_of(w, id);
            ASSERT_TRUE(b.has_value()) << id;
            t.simulate_click(w, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
            t.run_until_parked();
        }
        EXPECT_EQ(calls, c.expected);
    }
}
