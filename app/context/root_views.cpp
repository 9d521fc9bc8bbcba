/*
 * Keeps the root view's constructors and the sync request hook as app globals. The constructors
 * are created empty on first access and returned by reference, so set-up code can fill them in
 * place.
 */
#include "app/context/root_views.h"

#include "ui/app.h"

namespace vh::app {

RootViewConstructors& root_view_constructors(ui::App& app)
{
    if (!app.has_global<RootViewConstructors>())
        app.set_global(RootViewConstructors {});
    return app.global<RootViewConstructors>();
}

void shell_request_vault_sync(ui::App& app)
{
    if (const VaultSyncRequester* requester = app.try_global<VaultSyncRequester>(); requester && requester->request)
        requester->request(app);
}

} // namespace vh::app
