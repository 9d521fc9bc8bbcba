#include "app/vault_lists/collection_dialog.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/confirm.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/shared_helpers.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/vault_lists/list_handlers.h"
#include "app/vault_lists/save_tasks.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/animation.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/transition.h"

#include <algorithm>
#include <array>

namespace vh::app {

namespace {

constexpr std::array<HostGroupColor, 6> all_colors { HostGroupColor::Red, HostGroupColor::Green, HostGroupColor::Yellow,
                                                     HostGroupColor::Blue, HostGroupColor::Magenta, HostGroupColor::Cyan };

const Rgba& palette_colour(HostGroupColor color, const ThemeColors& c)
{
    switch (color) {
    case HostGroupColor::Red: return c.red;
    case HostGroupColor::Green: return c.green;
    case HostGroupColor::Yellow: return c.yellow;
    case HostGroupColor::Blue: return c.blue;
    case HostGroupColor::Magenta: return c.magenta;
    case HostGroupColor::Cyan: return c.cyan;
    }
    return c.foreground;
}

const ui::Easing& standard_easing()
{
    static const ui::Easing curve = [](float t) { return standard_curve(t); };
    return curve;
}

const ui::Easing& quad_easing()
{
    static const ui::Easing curve = [](float t) { return ease_in_out_quad(t); };
    return curve;
}

ui::Task<void> collection_submit_task(ColoredNameFormValues values, ui::WeakEntity<ColoredNameForm> form,
                                      ui::AsyncApp cx, std::shared_ptr<std::optional<HostGroupColor>> color,
                                      const CollectionDialogTexts* texts, std::optional<Uuid> item_id,
                                      primitives::DialogHandle<ColoredNameDialog> dialog, std::optional<Uuid> vault_id)
{
    (void)cx.update([&](ui::App& app) {
        CollectionSaveRequest<ColoredNameDialog> request { collection_record(values.name, *color), item_id, dialog,
                                                           std::string(texts->failure_message), texts->kind, vault_id };
        auto saved = save_collection_record(app_vault_context(app), std::move(request), app);
        // A failed write leaves the dialog open with what was typed and the error under the form.
        (void)form.update(app, [&](ColoredNameForm& f, ui::Context<ColoredNameForm>& fcx) {
            f.finish_submit(save_failure_for_form(saved), fcx);
        });
    });
    co_return;
}

} // namespace

const CollectionDialogTexts& group_dialog_texts()
{
    static const CollectionDialogTexts texts { "group", "Production servers", "Create group",
                                               "Save a new host group to your vault.", "Edit group",
                                               "Update the group name and color.", "Save group", "failed to save group",
                                               "group-color-ring", VaultItemKind::SshHostGroup };
    return texts;
}

const CollectionDialogTexts& package_dialog_texts()
{
    static const CollectionDialogTexts texts { "box", "Deployment helpers", "Create package",
                                               "Save a new snippet package to your vault.", "Edit package",
                                               "Update the package name and color.", "Save package",
                                               "failed to save package", "package-color-ring",
                                               VaultItemKind::SnippetPackage };
    return texts;
}

std::string_view host_group_color_name(HostGroupColor color)
{
    switch (color) {
    case HostGroupColor::Red: return "red";
    case HostGroupColor::Green: return "green";
    case HostGroupColor::Yellow: return "yellow";
    case HostGroupColor::Blue: return "blue";
    case HostGroupColor::Magenta: return "magenta";
    case HostGroupColor::Cyan: return "cyan";
    }
    return "red";
}

json::Value collection_record(std::string_view name, std::optional<HostGroupColor> color)
{
    json::Value record = json::Value::object();
    record["name"] = std::string(term_ui::trim(name));
    record["color"] = color ? json::Value(std::string(host_group_color_name(*color))) : json::Value(nullptr);
    return record;
}

ColoredNameDialog::ColoredNameDialog(std::optional<CollectionEditTarget> target, const CollectionDialogTexts& texts,
                                     primitives::DialogHandle<ColoredNameDialog> dialog,
                                     ui::Context<ColoredNameDialog>& cx)
    : m_form(nullptr), m_dialog(std::move(dialog)),
      m_selected_color(std::make_shared<std::optional<HostGroupColor>>(target ? target->color : std::nullopt)),
      m_texts(&texts), m_editing(target.has_value()), m_item_id(target ? target->item_id : Uuid()),
      m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    primitives::SingleLineInput field = new_field_input(app);
    field.placeholder = std::string(texts.placeholder);
    field.autofocus = true;
    auto input = app.new_entity<primitives::SingleLineInput>([&] { return std::move(field); });
    using V = ColoredNameFormValues;
    auto listener = [color = m_selected_color, texts = m_texts, item = m_editing ? std::optional<Uuid>(m_item_id) : std::nullopt,
                     handle = m_dialog, vault_id = open_vault_id(app_vault_context(app))](
                        V values, ui::WeakEntity<ColoredNameForm> form, ui::AsyncApp async) {
        // Into the vault of the account the dialog was opened for, or nowhere.
        return collection_submit_task(std::move(values), std::move(form), std::move(async), color, texts, item, handle,
                                      vault_id);
    };
    std::string initial = target ? target->name : std::string();
    m_form = app.new_entity<ColoredNameForm>([&](ui::Context<ColoredNameForm>& fcx) {
        ColoredNameForm form(V { initial }, [](ColoredNameFormField f) { return field_debug_name(f); });
        (void)std::move(form).on_submit(listener);
        (void)std::move(form).add_field(
            ColoredNameFormField::Name,
            primitives::FormFieldSpec<V>([](const V& v) { return v.name; }, [](V& v, std::string text) { v.name = std::move(text); })
                .required("Name is required")
                .input(input));
        return std::move(form).bind_inputs(fcx);
    });
    m_form_observer = cx.observe(m_form, [](ColoredNameDialog&, ui::Entity<ColoredNameForm>, auto& c) { c.notify(); });
}

void ColoredNameDialog::choose_color(std::optional<HostGroupColor> color, ui::Context<ColoredNameDialog>& cx)
{
    *m_selected_color = color;
    cx.notify();
}

void ColoredNameDialog::save(ui::Context<ColoredNameDialog>& cx)
{
    m_form.update(cx.app(), [](ColoredNameForm& f, ui::Context<ColoredNameForm>& fcx) { (void)f.submit(fcx); });
}

ui::AnyElement ColoredNameDialog::render(ui::Window& window, ui::Context<ColoredNameDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    std::optional<HostGroupColor> selected = *m_selected_color;
    const ColoredNameForm& form = m_form.read(app);
    ui::WeakEntity<ColoredNameDialog> self = cx.weak_entity();

    Rgba tint = selected ? with_alpha(palette_colour(*selected, colours), 0.25f) : with_alpha(colours.foreground, 0.175f);
    Rgba icon = selected ? palette_colour(*selected, colours) : colours.foreground;
    ui::Hsla tint_now = ui::use_transition_hsla(window, "collection-badge-tint", collection_ring_duration, standard_easing(),
                                                to_hsla(tint), to_hsla(tint));
    ui::Hsla icon_now = ui::use_transition_hsla(window, "collection-badge-icon", collection_ring_duration, standard_easing(),
                                                to_hsla(icon), to_hsla(icon));
    auto rgba = [](ui::Hsla h) {
        ui::Rgba r = h.to_rgba();
        return Rgba { r.r, r.g, r.b, r.a };
    };

    // Swatches: the clear button while it is shown, then one per colour.
    ui::Div row = ui::div().flex().items_center().gap(ui::rems(0.5f));
    float target = selected ? 1.0f : 0.0f;
    float a = std::clamp(ui::use_transition_f32(window, "collection-clear-slot", std::chrono::milliseconds(180),
                                                quad_easing(), target, target),
                         0.0f, 1.0f);
    float b = std::clamp(ui::use_transition_f32(window, "collection-clear-fade",
                                                std::chrono::milliseconds(selected ? 180 : 140), quad_easing(), target,
                                                target),
                         0.0f, 1.0f);
    if (selected || a > 0.01f || b > 0.01f) {
        ui::Div clear = ui::div()
                            .id("collection-clear-color")
                            .flex()
                            .items_center()
                            .justify_center()
                            .size(ui::rems(1.75f))
                            .flex_shrink_0()
                            .rounded_full()
                            .bg(to_hsla(colours.surface))
                            .opacity(b)
                            .child(primitives::icon("xmark", ui::rems(0.75f), to_hsla(colours.muted_foreground)))
                            .on_click([self](const ui::ClickEvent&, ui::Window& w, ui::App& ap) {
                                w.stop_propagation();
                                (void)self.update(ap, [](ColoredNameDialog& d, auto& c) { d.choose_color(std::nullopt, c); });
                            });
        std::move(row).child(ui::div()
                                 .flex_shrink_0()
                                 .overflow_hidden()
                                 .w(ui::rems(1.75f * a))
                                 .mr(ui::rems(-0.5f * (1 - a)))
                                 .child(with_pointer_cursor(std::move(clear), app)));
    }
    for (size_t i = 0; i < all_colors.size(); ++i) {
        HostGroupColor color = all_colors[i];
        bool on = selected == color;
        float ring = std::clamp(ui::use_transition_f32(window, ui::ElementId(std::string(m_texts->ring_id), int64_t(i)),
                                                       collection_ring_duration, standard_easing(), on ? 1.0f : 0.0f,
                                                       on ? 1.0f : 0.0f),
                                0.0f, 1.0f);
        float inset = 6.5f - 2.5f * ring;
        ui::Div swatch = ui::div()
                             .id(std::string(host_group_color_name(color)))
                             .relative()
                             .flex_shrink_0()
                             .size(ui::rems(1.75f))
                             .rounded_full()
                             .bg(to_hsla(palette_colour(color, colours)))
                             .child(ui::div()
                                        .absolute()
                                        .inset(ui::px(inset))
                                        .rounded_full()
                                        .border(2.5f)
                                        .border_color(ui::Hsla { 0, 0, 1, 1 })
                                        .opacity(ring))
                             .on_click([self, color](const ui::ClickEvent&, ui::Window& w, ui::App& ap) {
                                 w.stop_propagation();
                                 (void)self.update(ap, [&](ColoredNameDialog& d, auto& c) { d.choose_color(color, c); });
                             });
        std::move(row).child(with_pointer_cursor(std::move(swatch), app));
    }

    ui::Div body = ui::div()
                       .flex_col()
                       .gap(ui::rems(1))
                       .px(ui::rems(1))
                       .pb(ui::rems(1))
                       .child(form.render_field(ColoredNameFormField::Name, "Name", app))
                       .child(ui::div().flex_col().gap(ui::rems(0.5f)).child(form_field_label("Color", false, app)).child(std::move(row)));
    if (form.form_error)
        std::move(body).child(form_message_text(*form.form_error, app));
    ui::Div scrolled = ui::div().w_full().child(std::move(body));

    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "collection-cancel",
          .on_cancel = [dialog = m_dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "collection-save",
          .primary_label = m_editing ? "Save changes" : std::string(m_texts->save_label),
          .primary_disabled = form.submitting,
          .on_primary = [self](ui::Window&, ui::App& a) {
              (void)self.update(a, [](ColoredNameDialog& d, auto& c) { d.save(c); });
          } },
        window, app);

    return ui::div()
        .id("collection-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(colours.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header(m_texts->icon, rgba(tint_now), rgba(icon_now),
                             std::string(m_editing ? m_texts->edit_title : m_texts->create_title),
                             std::string(m_editing ? m_texts->edit_description : m_texts->create_description), app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(scrolled), m_scroll, window, app))
        .child(std::move(footer));
}

CollectionDialogState new_collection_dialog_state()
{
    CollectionDialogState state;
    state.anchor_link = std::make_shared<const primitives::DialogHandle<ColoredNameDialog>>(state.dialog);
    return state;
}

ui::AnyElement collection_dialog_anchor(const CollectionDialogState& state, const CollectionDialogTexts& texts)
{
    std::weak_ptr<const primitives::DialogHandle<ColoredNameDialog>> link = state.anchor_link;
    std::weak_ptr<std::optional<CollectionEditTarget>> weak_target = state.edit_target;
    const CollectionDialogTexts* t = &texts;
    return primitives::DialogAnchor<ColoredNameDialog>(ui::ElementId(std::string(texts.ring_id) + "-dialog"))
        .handle(state.dialog)
        .panel_style(list_dialog_panel_style(panel_width::collection))
        .content([link, weak_target, t](ui::Window&, ui::App& a) -> std::optional<ui::Entity<ColoredNameDialog>> {
            auto handle = link.lock();
            auto cell = weak_target.lock();
            if (!handle || !cell)
                return std::nullopt;
            std::optional<CollectionEditTarget> target = *cell; // a copy: the cell keeps it
            return a.new_entity<ColoredNameDialog>([&](ui::Context<ColoredNameDialog>& cx) {
                return ColoredNameDialog(std::move(target), *t, *handle, cx);
            });
        })
        .child([](bool, primitives::DialogHandle<ColoredNameDialog>) -> ui::AnyElement { return ui::div(); });
}

void open_collection_dialog(const CollectionDialogState& state, std::optional<CollectionEditTarget> target,
                            ui::Window& window, ui::App& app)
{
    *state.edit_target = std::move(target);
    state.dialog.set_open(true, window, app);
}

} // namespace vh::app
