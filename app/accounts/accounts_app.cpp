#include "app/accounts/accounts_app.h"

namespace vh::app {

AccountsApp::AccountsApp(AppDatabase database, platform::SecretStore& secrets, std::shared_ptr<HttpClient> http,
                         VaultContext& vault)
    : m_database(std::move(database)), m_secrets(secrets), m_http(std::move(http)), m_vault(vault)
{
}

void AccountsApp::install_device_signing()
{
    if (m_signing_installed)
        return;
    m_http = std::make_shared<DeviceSigningHttpClient>(m_http);
    m_signing_installed = true;
}

uint8_t AccountsApp::phase() const
{
    if (ui && read_app_phase)
        return read_app_phase(*ui);
    return m_phase;
}

void AccountsApp::set_phase(uint8_t phase)
{
    m_phase = phase;
    if (ui && write_app_phase)
        write_app_phase(*ui, phase);
}

} // namespace vh::app
