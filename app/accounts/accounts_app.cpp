#include "app/accounts/accounts_app.h"

#include "ui/app.h"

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
    m_http = DeviceSigningHttpClient::wrap(m_http);
    m_signing_installed = true;
    // The application's own client signs from now on, so that every request for the API origin (the password
    // reset from the settings too) carries the device token and signature.
    if (ui)
        ui->set_http_client<HttpClient>(m_http, ui->http_fetch());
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
