/*
 * Builds the permissions dialog and the anchor that opens it. The mode lives in m_state, and the
 * check boxes, the symbolic summary and the octal field all show it; a change made in one place
 * goes through m_state and reaches the others by a redraw or by set_text. The owner and group stay
 * in their pickers until save_typed turns them into indexes for the state's submit. Callbacks hold
 * the dialog weakly, so one that outlives it does nothing.
 */
#include "app/sftp_editor/permissions_dialog.h"

#include "app/components/auth_inputs.h"
#include "app/components/confirm.h"
#include "app/components/dialog_header.h"
#include "app/components/dialog_records.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/vault_lists/combobox_options.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_handlers.h"
#include "app/vault_lists/select_options.h"
#include "primitives/checkbox/mode_checkbox.h"
#include "primitives/combobox/combobox.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "primitives/text/single_line_input.h"
#include "ui/div.h"
#include "ui/text.h"

#include <fmt/format.h>

namespace vh::app {
namespace {

// One line of the access grid: a kind of access and its bit for each class of user.
struct BitRow {
    const char* label;
    // In the order owner, group, others, which must match the column headings in render, since the
    // grid pairs them by position alone.
    uint32_t bits[3];
};
constexpr BitRow bit_rows[] = {
    { "Read", { 0400, 0040, 0004 } },
    { "Write", { 0200, 0020, 0002 } },
    { "Execute", { 0100, 0010, 0001 } },
};
// These bits belong to no single cell of the grid, so render draws them in a row of their own.
// Together with bit_rows they cover all twelve bits of 07777.
constexpr std::pair<const char*, uint32_t> special_bits[] = { { "Setuid", 04000 }, { "Setgid", 02000 }, { "Sticky", 01000 } };

// The owner or group picker: "name (id)" entries (the id alone when the name is unknown, so a host whose listing
// gives no names still offers every account), starting on the first entry with the current id. A choice redraws the
// dialog, whose Save then reads it.
ui::Entity<primitives::ComboBoxState<primitives::AccountOption>> account_picker(const std::vector<AccountOption>& records,
                                                                                std::optional<uint32_t> current,
                                                                                ui::WeakEntity<PermissionsDialog> dialog,
                                                                                ui::App& app)
{
    // The redraw matters because render works out whether the Save button is enabled; without it a
    // new owner or group would leave the button as it was. The weak link is needed as the dialog
    // owns this picker, and a strong one would keep both alive.
    return new_combobox_state(app, account_options(records, current, [dialog](const AccountOption&, ui::Window&, ui::App& a) {
        if (auto d = dialog.upgrade())
            a.notify(d->id());
    }));
}

// nullopt means that no entry is selected, which changed() can compare directly with an unknown
// current id.
std::optional<uint32_t> selected_id(const primitives::ComboBoxState<primitives::AccountOption>& state)
{
    return state.selected ? std::optional(state.selected->id) : std::nullopt;
}

// The index of the picker's entry among the request's choices, for the state's submit.
std::optional<size_t> choice_index(const std::vector<AccountOption>& choices,
                                   const primitives::ComboBoxState<primitives::AccountOption>& state)
{
    // With nothing selected there is no index to hand over, which is not the same as index 0, the
    // first account in the list.
    if (!state.selected)
        return std::nullopt;
    // Entries are compared whole, and the first equal one wins. The index refers to the request's
    // own list, so that list must keep its order between building the picker and saving.
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == *state.selected)
            return i;
    return std::nullopt;
}

} // namespace

// Builds the ten characters from the twelve low bits; the type letter comes from is_directory, not
// from type bits in the mode. For a file, 0644 gives "-rw-r--r--" and 04755 gives "-rwsr-xr-x";
// for a directory, 01777 gives "drwxrwxrwt".
std::string symbolic_mode(uint32_t mode, bool is_directory)
{
    std::string s(10, '-');
    s[0] = is_directory ? 'd' : '-';
    // A special bit shares the place of the execute bit, so the letter's case tells whether
    // execute is set too. With 02664 the group has setgid but no execute, which gives 'S' and the
    // whole "-rw-rwSr--"; 02674 would give 's' there.
    auto exec = [&](uint32_t x, uint32_t special, char both, char alone) {
        bool has_x = mode & x;
        bool has_special = mode & special;
        return has_special ? (has_x ? both : alone) : (has_x ? 'x' : '-');
    };
    s[1] = mode & 0400 ? 'r' : '-';
    s[2] = mode & 0200 ? 'w' : '-';
    s[3] = exec(0100, 04000, 's', 'S');
    s[4] = mode & 0040 ? 'r' : '-';
    s[5] = mode & 0020 ? 'w' : '-';
    s[6] = exec(0010, 02000, 's', 'S');
    s[7] = mode & 0004 ? 'r' : '-';
    s[8] = mode & 0002 ? 'w' : '-';
    s[9] = exec(0001, 01000, 't', 'T');
    return s;
}

// Wires the parts together inside the entity's construction, where the weak link for the callbacks
// is available. The state takes the request over first, and the pickers and the field are then
// filled from it.
ui::Entity<PermissionsDialog> PermissionsDialog::create(PermissionsRequest request,
                                                        primitives::DialogHandle<PermissionsDialog> dialog,
                                                        ui::Window&, ui::App& app)
{
    return app.new_entity<PermissionsDialog>([&](ui::Context<PermissionsDialog>& cx) {
        PermissionsDialog d(dialog_focus_handle(app));
        ui::WeakEntity<PermissionsDialog> weak = cx.weak_entity();
        // The request is moved away here, so everything after this line reads it through
        // d.m_state.request.
        d.m_state = PermissionsDialogState::create(std::move(request));
        d.m_owner = account_picker(d.m_state.request.owner_choices, d.m_state.request.current_owner, weak, app);
        d.m_group = account_picker(d.m_state.request.group_choices, d.m_state.request.current_group, weak, app);
        primitives::SingleLineInput input = new_field_input(app);
        input.placeholder = "644";
        // Each edit of the field is passed on to the dialog. The link is weak because the dialog
        // owns the input that keeps this callback.
        input.on_change = [weak](const std::string& text, ui::Window&, ui::App& a) {
            (void)weak.update(a, [&](PermissionsDialog& v, ui::Context<PermissionsDialog>& vcx) {
                v.on_numeric_mode_changed(text, vcx);
            });
        };
        // Enter arrives while the input is being updated, so its text comes along instead of being read back.
        input.on_submit = [weak](const std::string& text, ui::Window& w, ui::App& a) {
            (void)weak.update(a, [&](PermissionsDialog& v, ui::Context<PermissionsDialog>& vcx) { v.save_typed(text, w, vcx); });
        };
        d.m_numeric = app.new_entity<primitives::SingleLineInput>([&] { return std::move(input); });
        // The field starts with the state's own text for the mode, so the two agree before
        // anything is typed.
        d.m_numeric.update(app, [&](primitives::SingleLineInput& i, ui::Context<primitives::SingleLineInput>& icx) {
            i.set_text(d.m_state.mode_field, icx);
        });
        d.m_dialog = std::move(dialog);
        return d;
    });
}

// Flips the bit in the state, then copies the state's text into the octal field, which keeps a
// text of its own and would otherwise still show the old mode. The redraw brings the check boxes
// and the summary up to date.
void PermissionsDialog::toggle_bit(uint32_t bit, ui::Context<PermissionsDialog>& cx)
{
    m_state.toggle_mode_bit(bit);
    m_numeric.update(cx.app(), [&](primitives::SingleLineInput& i, ui::Context<primitives::SingleLineInput>& icx) {
        i.set_text(m_state.mode_field, icx);
    });
    cx.notify();
}

// The opposite direction to toggle_bit: typed text goes into the state and is not written back to
// the field, so the user's typing and cursor are left alone.
void PermissionsDialog::on_numeric_mode_changed(std::string_view text, ui::Context<PermissionsDialog>& cx)
{
    uint32_t before = m_state.mode;
    m_state.edit_mode_text(std::string(text));
    // Text that leaves the mode as it was needs no redraw of the dialog, as the boxes, the summary
    // and the Save button depend on the mode and not on the text.
    if (m_state.mode != before)
        cx.notify();
}

// Decides whether the Save button is enabled, by comparing the present choices with what the
// request started from. Undoing a change by hand therefore disables the button again.
bool PermissionsDialog::changed(ui::App& app) const
{
    // The mask removes file type bits from the initial mode: 0100644 becomes 0644. Without it such
    // a mode would count as changed before anything was touched.
    if (m_state.mode != (m_state.request.initial_mode & 07777))
        return true;
    // Two missing ids count as equal, so an unknown owner that stays unselected is no change.
    auto differs = [](std::optional<uint32_t> selected, std::optional<uint32_t> initial) { return selected != initial; };
    return differs(selected_id(m_owner.read(app)), m_state.request.current_owner)
           || differs(selected_id(m_group.read(app)), m_state.request.current_group);
}

// The button's way into save_typed. It may read the input because a click, unlike Enter in the
// field, does not arrive while the input is being updated.
void PermissionsDialog::save(ui::Window& window, ui::Context<PermissionsDialog>& cx)
{
    save_typed(m_numeric.read(cx.app()).text.str(), window, cx);
}

// Shared end of both ways to save. The text and both choices must be in the state before submit
// runs, and the dialog closes last.
void PermissionsDialog::save_typed(std::string_view typed_text, ui::Window& window, ui::Context<PermissionsDialog>& cx)
{
    (void)window;
    ui::App& app = cx.app();
    m_state.edit_mode_text(std::string(typed_text));
    // The pickers are read only now; their change callback just redraws and stores nothing in the
    // state.
    m_state.owner_choice = choice_index(m_state.request.owner_choices, m_owner.read(app));
    m_state.group_choice = choice_index(m_state.request.group_choices, m_group.read(app));
    (void)m_state.submit(app);
    m_dialog.close(app);
}

// Rebuilds the whole element tree from the present state, so whatever alters the mode or a picker
// has to notify the dialog to become visible.
ui::AnyElement PermissionsDialog::render(ui::Window& window, ui::Context<PermissionsDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    ui::Hsla muted = to_hsla(c.muted_foreground);
    ui::WeakEntity<PermissionsDialog> self = cx.weak_entity();
    const PermissionsRequest& request = m_state.request;
    // Decides the wording throughout: one target is shown by name, any other number as a count.
    bool single = request.targets.size() == 1;
    std::string subtitle = single ? "Change ownership and access for " + request.name
                                  : fmt::format("Apply the same ownership and access to {} selected items",
                                                request.targets.size());

    // Shared by the access grid and the special bits. The tick is taken from the mode at this
    // redraw, and a click only asks toggle_bit to flip the bit, so the box holds no state that
    // could drift from the mode.
    auto check_box = [&](std::string id, uint32_t bit) {
        return primitives::mode_checkbox(std::move(id), (m_state.mode & bit) != 0, [self, bit](ui::Window&, ui::App& a) {
            (void)self.update(a, [&](PermissionsDialog& d, ui::Context<PermissionsDialog>& dcx) { d.toggle_bit(bit, dcx); });
        }, app);
    };

    ui::Div body = ui::div().flex_col().gap(ui::rems(1)).px(ui::rems(1)).w_full();
    std::move(body).child(
        ui::div()
            .flex()
            .items_center()
            .justify_between()
            .gap(ui::rems(0.5f))
            .child(ui::div().flex_col().child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(ui::text(single ? "Item" : "Items")))
                       .child(ui::div().text_size(ui::rems(0.875f)).font_weight(500).truncate().child(
                           ui::text(single ? request.name : std::to_string(request.targets.size())))))
            .child(ui::div()
                       .id("perm-summary")
                       .flex()
                       .gap(ui::rems(0.5f))
                       .font_family("SauceCodePro Nerd Font Mono")
                       .text_size(ui::rems(0.8125f))
                       .child(ui::text(symbolic_mode(m_state.mode, request.is_directory)))
                       .child(ui::div().text_color(muted).child(ui::text(mode_text(m_state.mode))))));

    // The dialog's selects share the forms' field look.
    FieldLook look = style_combobox_field(control_size_style({}, true), app);
    // Both pickers take an equal share of the row, and the zero minimum width lets a long account
    // name shrink with its half instead of pushing the other aside.
    auto account_field = [&](std::string label, std::string id, const ui::Entity<primitives::ComboBoxState<primitives::AccountOption>>& state,
                             std::string search) {
        auto combo = apply_field_look(primitives::ComboBox<primitives::AccountOption>(ui::ElementId(std::move(id)), state)
                                          .placeholder("Unknown")
                                          .search_placeholder(std::move(search)),
                                      look);
        return ui::div().flex_col().flex_1().min_w(ui::px(0)).gap(ui::rems(0.375f)).child(form_field_label(std::move(label), false, app))
            .child(ui::component(std::move(combo)));
    };
    std::move(body).child(ui::div()
                              .flex()
                              .gap(ui::rems(0.75f))
                              .child(account_field("Owner", "perm-owner", m_owner, "Search users"))
                              .child(account_field("Group", "perm-group", m_group, "Search groups")));

    ui::Div grid = ui::div().flex_col().gap(ui::rems(0.5f));
    // The empty first cell is as wide as the row labels below, 64 px, which keeps the headings
    // above their columns.
    ui::Div header = ui::div().flex().child(ui::div().w(ui::px(64)));
    for (const char* column : { "Owner", "Group", "Others" })
        std::move(header).child(ui::div().flex_1().flex().justify_center().text_size(ui::rems(0.75f)).font_weight(500)
                                    .text_color(muted).child(ui::text(column)));
    std::move(grid).child(std::move(header));
    for (const BitRow& row : bit_rows) {
        ui::Div line = ui::div().flex().items_center().child(
            ui::div().w(ui::px(64)).text_size(ui::rems(0.875f)).child(ui::text(row.label)));
        // The column number picks the bit and also ends the id: "perm-Write-1" is the group's
        // write box, 0020. The journey test clicks boxes by these ids, so changing a label or the
        // order changes them.
        for (int col = 0; col < 3; ++col)
            std::move(line).child(ui::div().flex_1().min_w(ui::px(0)).flex().justify_center().child(
                check_box(fmt::format("perm-{}-{}", row.label, col), row.bits[col])));
        std::move(grid).child(std::move(line));
    }
    std::move(body).child(std::move(grid));

    ui::Div specials = ui::div().flex().gap(ui::rems(1.25f));
    // Ids carry their own prefix, as in "perm-special-Setuid", to stay apart from those of the
    // grid.
    for (const auto& [label, bit] : special_bits)
        std::move(specials).child(ui::div().flex().items_center().gap(ui::rems(0.5f))
                                      .child(check_box(fmt::format("perm-special-{}", label), bit))
                                      .child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(ui::text(label))));
    std::move(body).child(ui::div().flex_col().gap(ui::rems(0.375f)).child(form_field_label("Special bits", false, app)).child(std::move(specials)));
    std::move(body).child(ui::div().flex_col().gap(ui::rems(0.375f)).pb(ui::rems(1))
                              .child(form_field_label("Numeric mode", false, app))
                              .child(ui::view_element(ui::AnyView(m_numeric))));
    // The padding sits inside the scrolling element, which keeps no room at its right end.
    ui::Div scrolled = ui::div().w_full().child(std::move(body));

    // A copy of the handle is captured for Cancel, which closes without touching the state and so
    // submits nothing.
    auto dialog = m_dialog;
    // The disabled flag is worked out once per redraw. It stays right because the pickers,
    // toggle_bit and a typed change of mode all cause one.
    ui::Div footer = dialog_footer_with_buttons(
        DialogFooterButtons {
            .cancel_id = "perm-cancel",
            .on_cancel = [dialog](ui::Window&, ui::App& a) { dialog.close(a); },
            .primary_id = "perm-save",
            .primary_label = single ? "Save permissions" : "Apply to items",
            .primary_disabled = !changed(app),
            .on_primary =
                [self](ui::Window& w, ui::App& a) {
                    (void)self.update(a, [&](PermissionsDialog& d, ui::Context<PermissionsDialog>& dcx) { d.save(w, dcx); });
                },
        },
        window, app);

    // Header and footer sit outside the scrolling body, so Save and Cancel stay in place while the
    // fields scroll. The scroll handle is a member because this tree is rebuilt at each redraw.
    return ui::div()
        .id("permissions-dialog")
        .track_focus(m_focus)
        .text_color(to_hsla(c.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("lock", with_alpha(c.foreground, 0.175f), c.foreground, "Permissions", std::move(subtitle), app))
        .child(dialog_scroll_body(ui::ElementId("dialog-scroll-content"), std::move(scrolled), m_scroll, window, app))
        .child(std::move(footer));
}

// The handle must not be null, as it is dereferenced at once. The content builder runs later and
// makes a new dialog from a new request, so no edits carry over from an earlier opening.
ui::AnyElement permissions_dialog_anchor(const std::shared_ptr<const primitives::DialogHandle<PermissionsDialog>>& dialog,
                                         std::function<std::optional<PermissionsRequest>()> take_request)
{
    // The content builder is kept in the handle's own state: a weak link keeps the two from holding each other.
    std::weak_ptr<const primitives::DialogHandle<PermissionsDialog>> link = dialog;
    return primitives::DialogAnchor<PermissionsDialog>("permissions-dialog-anchor")
        .handle(*dialog)
        // The browser's panes go back to this computer when their account leaves the front: the file it asks
        // about is not there to come back to.
        .ownership(primitives::DialogOwnership::Cancel)
        .dismiss_on_escape(true)
        .dismiss_on_outside_click(true)
        // The panel clips what does not fit rather than growing past its width.
        .panel_style([sized = list_dialog_panel_style(panel_width::permissions)](ui::StyleRefinement r, ui::App& a) {
            // The shared panel style is applied first, so that the clipping set after it has the
            // last word.
            r = sized(std::move(r), a);
            r.overflow_x = r.overflow_y = ui::Overflow::Hidden;
            return r;
        })
        .content([link, take_request](ui::Window& w, ui::App& a) -> std::optional<ui::Entity<PermissionsDialog>> {
            auto handle = link.lock();
            // take_request is called only while the handle is alive, so a request is not taken for
            // a dialog that can't be built. Testing the function first matters too, since calling
            // an empty std::function throws.
            std::optional<PermissionsRequest> request = handle && take_request ? take_request() : std::nullopt;
            if (!request)
                return std::nullopt;
            return PermissionsDialog::create(std::move(*request), *handle, w, a);
        })
        .child([](bool, primitives::DialogHandle<PermissionsDialog>) -> ui::AnyElement { return ui::div(); });
}

} // namespace vh::app
