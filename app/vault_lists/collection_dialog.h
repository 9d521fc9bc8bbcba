// The collection dialog: creates or edits a host group or a snippet package (a name and an optional colour). One
// dialog type serves both; a texts record picks the wording, the icon and the item kind. Saving writes one vault
// item and closes the dialog; a failed write keeps it open with its values and shows the error under the form.
#pragma once

#include "app/vault/payload.h"
#include "app/vault/records.h"
#include "app/vault_lists/form_fields.h"
#include "base/json.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/form/form_controller.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

struct CollectionDialogTexts {
    std::string_view icon;
    std::string_view placeholder;
    std::string_view create_title;
    std::string_view create_description;
    std::string_view edit_title;
    std::string_view edit_description;
    std::string_view save_label;
    std::string_view failure_message;
    std::string_view ring_id;
    VaultItemKind kind;
};

const CollectionDialogTexts& group_dialog_texts();
const CollectionDialogTexts& package_dialog_texts();

struct CollectionEditTarget {
    std::string name;
    std::optional<HostGroupColor> color;
    Uuid item_id;
};

struct ColoredNameFormValues {
    std::string name;
};

using ColoredNameForm = primitives::FormController<ColoredNameFormField, ColoredNameFormValues>;

// The JSON text of a colour ("red" ... "cyan").
std::string_view host_group_color_name(HostGroupColor color);
// {"name": trimmed name, "color": the colour's text or null}, keys in that order.
json::Value collection_record(std::string_view name, std::optional<HostGroupColor> color);

// The two values that drive the clear button: its slot's width fraction (180 ms) and its opacity (180 ms towards
// shown, 140 ms towards hidden), both eased in and out quadratically.
inline constexpr ui::Duration collection_ring_duration = std::chrono::milliseconds(150);

class ColoredNameDialog {
public:
    ColoredNameDialog(std::optional<CollectionEditTarget> target, const CollectionDialogTexts& texts,
                      primitives::DialogHandle<ColoredNameDialog> dialog, ui::Context<ColoredNameDialog>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    std::optional<HostGroupColor> selected_color() const { return *m_selected_color; }
    bool editing() const { return m_editing; }
    const ui::Entity<ColoredNameForm>& form() const { return m_form; }
    // Typed values differ from those the dialog opened with (a click beside it then keeps it open).
    bool has_typed_input(ui::App& app) const { return m_form.read(app).is_dirty(); }

    void choose_color(std::optional<HostGroupColor> color, ui::Context<ColoredNameDialog>& cx);
    void save(ui::Context<ColoredNameDialog>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<ColoredNameDialog>& cx);

private:
    ui::Entity<ColoredNameForm> m_form;
    primitives::DialogHandle<ColoredNameDialog> m_dialog;
    std::shared_ptr<std::optional<HostGroupColor>> m_selected_color;
    const CollectionDialogTexts* m_texts;
    bool m_editing { false };
    Uuid m_item_id;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    ui::Subscription m_form_observer;
};

// A list view's share: the handle and the edit-target cell (empty: create). The view places the anchor in its
// tree; opening builds a fresh dialog from a copy of the cell.
struct CollectionDialogState {
    primitives::DialogHandle<ColoredNameDialog> dialog;
    std::shared_ptr<std::optional<CollectionEditTarget>> edit_target =
        std::make_shared<std::optional<CollectionEditTarget>>();
    std::shared_ptr<const primitives::DialogHandle<ColoredNameDialog>> anchor_link;
};
CollectionDialogState new_collection_dialog_state();
ui::AnyElement collection_dialog_anchor(const CollectionDialogState& state, const CollectionDialogTexts& texts);
// Opens the dialog to create (no target) or to edit.
void open_collection_dialog(const CollectionDialogState& state, std::optional<CollectionEditTarget> target,
                            ui::Window& window, ui::App& app);

} // namespace vh::app
