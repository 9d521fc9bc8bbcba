#include "app/hosts/host_tabs.h"

#include "app/terminal/tab_openers.h"

namespace vh::app {

void open_host_tab(ui::App& app, const VaultEntry<SshHost>& host) { open_ssh_terminal_tab(app, host.id, host.record, true); }

void open_local_tab(ui::App& app) { open_local_terminal_tab(app); }

} // namespace vh::app
