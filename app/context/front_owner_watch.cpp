#include "app/context/front_owner_watch.h"

#include "app/context/app_phase.h"
#include "app/vault/vault_context.h"
#include "primitives/overlay/front_owner.h"
#include "primitives/overlay/front_owner_edits.h"
#include "primitives/overlay/toast_layer.h"
#include "ui/app.h"

namespace vh::app {

namespace {

struct FrontOwnerWatch {
    ui::Subscription vault;
    ui::Subscription phase;
};

} // namespace

std::string front_account_owner(ui::App& app)
{
    if (app_phase(app) == phase_signed_out)
        return {};
    auto id = open_vault_id(app);
    return id ? id->to_string() : std::string();
}

void install_front_owner_watch(ui::App& app)
{
    if (app.has_global<FrontOwnerWatch>())
        return;
    primitives::set_front_owner_source(front_account_owner, app);
    primitives::end_drags_with_front_owner(app);
    // The workspace and its toasts are hidden until it is ready (the shell's root): an account's toasts keep their
    // time until then.
    app.set_global(FrontOwnerWatch { app.observe_global<Vault>([](ui::App& a) { primitives::front_owner_changed(a); }),
                                     app.observe_global<AppPhase>([](ui::App& a) {
                                         primitives::hold_owned_toasts(app_phase(a) != phase_ready, a);
                                         primitives::front_owner_changed(a);
                                     }) });
}

} // namespace vh::app
