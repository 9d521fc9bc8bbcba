/*
 * Reads the running updater's status and turns it into a small title bar button. The work has two
 * halves: a mapping that depends on nothing but the status and picks label, lead, tooltip and
 * click action, and a drawing step that fetches the status and lays those four out. Either half
 * can end with no value, and then the title bar gets no chip at all. A click passes the chosen
 * action to the updater's dispatcher and changes nothing here, so a new look comes with a later
 * render.
 */
#include "app/workspace/update_chip.h"

#include "app/components/app_button.h"
#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/workspace/titlebar_pill.h"
#include "auto_update/updater/auto_updater.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/window.h"

namespace vh::app {

namespace {

// For a version "1.4.0" the tooltip reads "Update to version: 1.4.0".
std::string version_tooltip(const std::string& version)
{
    return "Update to version: " + version;
}

} // namespace

std::optional<UpdateChipModel> update_chip_model(const update::UpdateStatus& status)
{
    using Lead = UpdateChipModel::Lead;
    using update::UpdateAction;
    // The branch is picked at compile time from the type the status holds. The closing branches
    // take whichever type is not named before them and read `build_cannot_check`, so a new status
    // type without that member stops the build here instead of showing up as a failure.
    return std::visit(
        [](const auto& s) -> std::optional<UpdateChipModel> {
            using T = std::decay_t<decltype(s)>;
            namespace st = update::status;
            if constexpr (std::is_same_v<T, st::Idle>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, st::Checking>) {
                // A check without `notify` stays invisible; one with it shows the spinner.
                if (!s.notify)
                    return std::nullopt;
                // The states with a spinner carry no action, as work is already under way and a
                // click has no next step to start.
                return UpdateChipModel { "Checking for updates", Lead::Spinner, std::nullopt, UpdateAction::None };
            } else if constexpr (std::is_same_v<T, st::Available>)
                return UpdateChipModel { "Update available", Lead::Import, version_tooltip(s.version), UpdateAction::Install };
            else if constexpr (std::is_same_v<T, st::Downloading>)
                return UpdateChipModel { "Downloading update", Lead::Spinner, version_tooltip(s.version), UpdateAction::None };
            else if constexpr (std::is_same_v<T, st::Installing>)
                return UpdateChipModel { "Installing update", Lead::Spinner, version_tooltip(s.version), UpdateAction::None };
            else if constexpr (std::is_same_v<T, st::ReadyToRestart>)
                return UpdateChipModel { "Restart to update", Lead::Import, version_tooltip(s.version), UpdateAction::Restart };
            else if (s.build_cannot_check)
                return std::nullopt;
            else
                // The failure's own text stays out of the title bar; the settings page shows it.
                return UpdateChipModel { "Update failed", Lead::Alert, std::nullopt, UpdateAction::CheckOrInstall };
        },
        status);
}

std::optional<ui::AnyElement> update_chip(ui::Window& window, ui::App& app)
{
    const auto* global = app.try_global<update::GlobalAutoUpdater>();
    if (!global)
        return std::nullopt;
    // The updater is reached through a weak handle, so the result is empty when it is gone. The
    // lambda returns the status by value, so the model below is built from a copy after the access
    // has ended.
    auto weak = global->updater.downgrade();
    auto status = weak.update(app, [](update::AutoUpdater& u, ui::Context<update::AutoUpdater>&) { return u.status(); });
    if (!status.has_value())
        return std::nullopt;
    auto model = update_chip_model(*status);
    if (!model)
        return std::nullopt;

    const ThemeColors& colours = theme_colors(app);
    ui::AnyElement lead;
    switch (model->lead) {
    case UpdateChipModel::Lead::Spinner:
        lead = loading_spinner(app, SpinnerLook { ui::rems(0.875f), std::nullopt, std::nullopt });
        break;
    case UpdateChipModel::Lead::Import:
        lead = primitives::icon("import", ui::rems(0.875f), to_hsla(colours.muted_foreground));
        break;
    case UpdateChipModel::Lead::Alert:
        lead = primitives::icon("alert-triangle", ui::rems(0.875f), to_hsla(colours.yellow));
        break;
    }
    // Copied out of the model because the click handler outlives this call. It runs the action
    // that belonged to the label on screen, even if the status has moved on since.
    update::UpdateAction action = model->action;
    // The label reads as the sync indicator's does: the ghost button's muted text would make the chip look disabled
    // (grey on the pill's grey).
    ui::Div content = titlebar_pill(app)
                          .child(std::move(lead))
                          .child(ui::div()
                                     .text_size(ui::rems(0.8125f))
                                     .text_color(to_hsla(colours.foreground))
                                     .whitespace_nowrap()
                                     .child(ui::text(model->label)))
                          .on_click([action](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                              // Keeps the click from also reaching the elements behind the chip.
                              w.stop_propagation();
                              update::dispatch_update_action(action, a);
                          });
    // Checking and failed states have no version to name and so no tooltip.
    if (model->tooltip)
        std::move(content).tooltip(primitives::text_tooltip(*model->tooltip));
    // The id is the same for every state, so the button keeps its identity while its label and
    // lead change.
    primitives::Button button = app_button(with_pointer_cursor(std::move(content), app),
                                           ui::ElementId(std::string(update_chip_id)), ButtonVariant::Ghost, app);
    return std::move(button).render(window, app);
}

} // namespace vh::app
