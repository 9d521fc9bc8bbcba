#include "platform/secret_store/secret_store.h"

#include <libsecret/secret.h>

namespace vh::platform {
namespace {

// Items carry the service and the user as attributes; the schema name keeps our items apart from other programs'.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "com.quillmoor.vornhale.Secret",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

Error take_error(GError* error)
{
    std::string message = error && error->message ? error->message : "unknown Secret Service failure";
    int64_t code = error ? error->code : 0;
    g_clear_error(&error);
    return Error("Secret Service: " + message, ErrorKind::Io, code);
}

class SecretServiceStore final : public SecretStore {
public:
    Result<std::optional<std::string>> get(std::string_view service, std::string_view user) override
    {
        std::string s(service), u(user);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "user",
                                                    u.c_str(), nullptr);
        if (error) {
            secret_password_free(secret);
            return take_error(error);
        }
        if (!secret)
            return std::optional<std::string> {};
        std::string text(secret);
        secret_password_free(secret); // wipes the library's copy
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return fail("Secret Service: the stored secret is not valid UTF-8 text", ErrorKind::Parse);
        return std::optional<std::string>(std::move(text));
    }

    Result<void> set(std::string_view service, std::string_view user, std::string_view secret) override
    {
        std::string s(service), u(user), text(secret);
        if (text.find('\0') != std::string::npos || !g_utf8_validate(text.data(), -1, nullptr))
            return fail("Secret Service: the secret is not valid UTF-8 text", ErrorKind::InvalidInput);
        std::string label = u + "." + s; // how the entry shows in keyring managers: "<user>.<service>"
        GError* error = nullptr;
        gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                     nullptr, &error, "service", s.c_str(), "user", u.c_str(),
                                                     nullptr);
        if (!stored || error)
            return take_error(error);
        return ok();
    }

    Result<void> remove(std::string_view service, std::string_view user) override
    {
        std::string s(service), u(user);
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "user", u.c_str(), nullptr);
        if (error)
            return take_error(error);
        return ok(); // nothing removed: there was no such entry
    }
};

// GLib's D-Bus work runs on its pooled threads, which by default end after 15 s idle or when more than two wait. One
// ending as the process exits crashes the leak checker's stop of the threads, so they wait for work until the end.
void keep_glib_pooled_threads()
{
    static const bool kept = [] {
        g_thread_pool_set_max_idle_time(0);
        g_thread_pool_set_max_unused_threads(-1);
        return true;
    }();
    (void)kept;
}

} // namespace

std::unique_ptr<SecretStore> make_secret_service_store()
{
    keep_glib_pooled_threads();
    return std::make_unique<SecretServiceStore>();
}

} // namespace vh::platform
