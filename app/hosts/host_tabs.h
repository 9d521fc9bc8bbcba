// The terminal tabs the hosts view opens, kept apart from the view's own sources: the tab openers' headers and the
// host dialog's form fields each declare a shell kind of their own.
#pragma once

#include "app/vault/vault_items.h"
#include "ui/app.h"

namespace vh::app {

// An SSH tab on the saved host; a tab already open under the host's name is brought to the front instead.
void open_host_tab(ui::App& app, const VaultEntry<SshHost>& host);
void open_local_tab(ui::App& app);

} // namespace vh::app
