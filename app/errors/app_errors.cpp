/*
 * Builds `Error` values with fixed wording for key, secure storage, font and NCrypt failures. The
 * NCrypt constructors share one helper that joins the function's name to the formatted status.
 * Those that receive key bytes wipe them first and put none of their content in the message.
 */
#include "app/errors/app_errors.h"
#include "base/utf8.h"

#include <fmt/format.h>
#include <string.h>

namespace vh::app {
namespace {

// Overwrites the bytes and then empties the vector. The order matters: after `clear()` the size is
// 0 and nothing would be overwritten. `explicit_bzero` is used because a plain `memset` before
// release may be optimised away.
void wipe(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// The status goes into the text for people and into the native code, so callers can compare the
// number without parsing the message.
Error ncrypt_error(std::string_view function, uint32_t status, std::string_view system_text)
{
    return Error(fmt::format("{} failed: {}", function, windows_status_display(status, system_text)),
                 ErrorKind::Crypto, status);
}

} // namespace

Error invalid_account_key_length_error(std::vector<uint8_t> decoded)
{
    // The parameter is taken by value, so this wipes the function's own vector; a caller has to
    // move its bytes in, or its copy stays in memory.
    wipe(decoded);
    return Error("invalid account encryption key length", ErrorKind::InvalidInput);
}

Error secure_storage_error(Error platform_error)
{
    // Only the message and the native code are carried over; the kind becomes `Io` whatever it
    // was.
    return Error("Vornhale couldn't access secure storage: " + platform_error.message(), ErrorKind::Io,
                 platform_error.native_code());
}

Error font_registry_poisoned_error()
{
    return Error("font registry lock poisoned");
}

Error embedded_font_missing_error(std::string_view family, std::string_view path)
{
    return Error(fmt::format("load font family {}: bundled font not found: {}", family, path), ErrorKind::NotFound);
}

std::string windows_status_display(uint32_t status, std::string_view system_text)
{
    // Padded to eight digits, so status 1 reads 0x00000001.
    auto hex = fmt::format("0x{:08X}", status);
    // Trimmed before the test, so a system text of blanks alone counts as none and gives the bare
    // number.
    auto text = trim_unicode(system_text);
    if (text.empty())
        return hex;
    return fmt::format("{} ({})", text, hex);
}

Error ncrypt_open_provider_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptOpenStorageProvider", status, t); }
Error ncrypt_open_key_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptOpenKey", status, t); }
Error ncrypt_create_persisted_key_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptCreatePersistedKey", status, t); }
Error ncrypt_finalize_key_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptFinalizeKey", status, t); }
Error ncrypt_delete_key_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptDeleteKey", status, t); }
// The export and signing calls are each made twice, first for the size and then for the data; the
// suffix tells which of the two failed.
Error ncrypt_export_key_size_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptExportKey(size)", status, t); }
Error ncrypt_export_key_data_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptExportKey(data)", status, t); }
Error ncrypt_sign_hash_size_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptSignHash(size)", status, t); }
Error ncrypt_sign_hash_data_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptSignHash(data)", status, t); }

Error decrypted_key_length_error(std::vector<uint8_t> decrypted)
{
    wipe(decrypted);
    return Error("decrypted key is not 32 bytes", ErrorKind::Crypto);
}

Error invalid_private_key_error(Error parser_error)
{
    return Error("Enter a valid OpenSSH private key: " + parser_error.message(), ErrorKind::Parse,
                 parser_error.native_code());
}

} // namespace vh::app
