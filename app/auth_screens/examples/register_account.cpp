// Registers an account on a reference server, as a sign-up on another device would, so a real-window test can sign
// in to it through the keyboard. Usage: register_account BASE_URL USERNAME EMAIL PASSWORD.
#include "app/accounts/auth_flows.h"
#include "app/http/api.h"
#include "app/shots/programs.h"
#include "http/http_client.h"
#include "platform/secret_store/secret_store.h"

#include <cstdio>
#include <string>

int register_account_main(int argc, char** argv)
{
    using namespace vh;
    if (argc != 5) {
        std::fprintf(stderr, "usage: register_account BASE_URL USERNAME EMAIL PASSWORD\n");
        return 2;
    }
    app::set_api_base_url(argv[1]);
    auto client = app::AppHttpClient::create();
    if (!client) {
        std::fprintf(stderr, "register_account: %s\n", client.error().to_string().c_str());
        return 1;
    }
    // The other device's secrets stay in memory: only the server keeps the account.
    platform::MemorySecretStore secrets;
    app::SignupFormValues form { argv[2], argv[3], argv[4], argv[4] };
    auto done = app::run_sign_up(**client, secrets, form);
    if (!done) {
        std::fprintf(stderr, "register_account: %s\n", done.error().to_string().c_str());
        return 1;
    }
    std::printf("registered %s\n", argv[2]);
    return 0;
}
