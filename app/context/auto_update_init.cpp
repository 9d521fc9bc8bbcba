/*
 * Builds the updater's configuration and routes its notices, to the installed sink if there is one
 * and otherwise to the log.
 */
#include "app/context/auto_update_init.h"

#include "app/http/api.h"
#include "app/storage/settings_state.h"
#include "auto_update/updater/auto_updater.h"
#include "auto_update/updater/config.h"
#include "base/log.h"

namespace vh::app {

void on_update_notice(const update::UpdateNotice& notice, ui::App& app)
{
    if (const UpdateNoticeSink* sink = app.try_global<UpdateNoticeSink>(); sink && sink->show) {
        sink->show(notice, app);
        return;
    }
    // A notice without a toast is logged as "install started".
    auto toast = update::toast_for_notice(notice);
    log::info("vornhale::services::updater", "update notice: {}", toast ? toast->title : std::string("install started"));
}

void init_auto_update(ui::App& app)
{
    update::ConfigInputs inputs;
    inputs.api_base = api_base_url();
    // Strips every trailing slash, so a base ending in `/api//` ends in `/api`. The emptiness test
    // comes first because `back()` on an empty string is undefined.
    while (!inputs.api_base.empty() && inputs.api_base.back() == '/')
        inputs.api_base.pop_back();
    inputs.auto_check_enabled = [](ui::App& a) {
        // Until the settings global exists the answer is no.
        return a.has_global<AppSettingsState>() && app_settings(a).allow_auto_updates;
    };
    inputs.on_notice = [](const update::UpdateNotice& notice, ui::App& a) { on_update_notice(notice, a); };
    (void)update::AutoUpdater::create(app, update::make_updater_config(std::move(inputs), update::process_environment()));
}

} // namespace vh::app
