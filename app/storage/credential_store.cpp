/*
 * Keeps secrets as JSON text in a SecretStore, under the one service name credential_service.
 * Reads go through read_entry and writes through write_entry, which turn a store failure into
 * secure_storage_error. A read has three outcomes: an error, success with an empty optional when
 * there is no entry, or the value. The array and string forms are not interchangeable, so an entry
 * must be read with the getter that matches its setter.
 */
#include "app/storage/credential_store.h"

#include "app/errors/app_errors.h"
#include "base/json.h"

namespace vh::app {
namespace {

Result<std::optional<std::string>> read_entry(platform::SecretStore& store, std::string_view user)
{
    auto text = store.get(credential_service, user);
    if (!text)
        return secure_storage_error(text.error());
    return std::move(*text);
}

Result<void> write_entry(platform::SecretStore& store, std::string_view user, std::string_view text)
{
    auto r = store.set(credential_service, user, text);
    if (!r)
        return secure_storage_error(r.error());
    return ok();
}

} // namespace

std::string device_token_user(const Uuid& account_id)
{
    return "device_token:" + account_id.to_string();
}

std::string account_enc_key_user(const Uuid& account_id)
{
    return "account_enc_key:" + account_id.to_string();
}

Result<std::optional<std::array<uint8_t, 32>>> secure_storage_get_json(platform::SecretStore& store,
                                                                       std::string_view user)
{
    auto text = read_entry(store, user);
    if (!text)
        return std::move(text).error();
    if (!*text)
        return std::optional<std::array<uint8_t, 32>> {};
    auto bytes = json::from_text<std::vector<uint8_t>>(**text);
    if (!bytes)
        return std::move(bytes).error();
    // Checked before the copy, because 33 numbers would run past the end of the array and 31 would
    // leave a zero byte that looks like part of the secret.
    if (bytes->size() != 32)
        return json::invalid_length(bytes->size(), "an array of length 32");
    std::array<uint8_t, 32> out {};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return std::optional(out);
}

// Writes the bytes as decimal numbers, so 1, 0, 255 begins "[1,0,255,", the form
// secure_storage_get_json parses.
Result<void> secure_storage_set_json(platform::SecretStore& store, std::string_view user,
                                     const std::array<uint8_t, 32>& value)
{
    std::string text = "[";
    for (size_t i = 0; i < value.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(value[i]);
    }
    text += ']';
    return write_entry(store, user, text);
}

Result<std::optional<std::string>> secure_storage_get_string(platform::SecretStore& store, std::string_view user)
{
    auto text = read_entry(store, user);
    if (!text)
        return std::move(text).error();
    if (!*text)
        return std::optional<std::string> {};
    auto value = json::from_text<std::string>(**text);
    if (!value)
        return std::move(value).error();
    return std::optional(std::move(*value));
}

// The stored text includes JSON quotes and escapes: ab12 is kept as "ab12" with its quotes. An
// empty string therefore reads back as an empty value, not as a missing entry.
Result<void> secure_storage_set_string(platform::SecretStore& store, std::string_view user, std::string_view text)
{
    return write_entry(store, user, json::write(json::Value(std::string(text))));
}

Result<void> keyring_delete_entry(platform::SecretStore& store, std::string_view user)
{
    auto r = store.remove(credential_service, user);
    if (!r)
        return secure_storage_error(r.error());
    return ok();
}

} // namespace vh::app
