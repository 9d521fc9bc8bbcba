#include "app/errors/app_errors.h"
#include "base/utf8.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string.h>

namespace vh::app {
namespace {

void wipe(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

Error ncrypt_error(std::string_view function, uint32_t status, std::string_view system_text)
{
    return Error(fmt::format("{} failed: {}", function, windows_status_display(status, system_text)),
                 ErrorKind::Crypto, status);
}

constexpr size_t max_body_message_bytes = 2048;

// UTF-8 with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed subpart (Unicode §3.9).
std::string decode_lossy(std::span<const uint8_t> in)
{
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        uint8_t c = in[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t need = 0;
        uint8_t lo = 0x80, hi = 0xbf; // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            need = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            need = 2;
            if (c == 0xe0) lo = 0xa0;
            if (c == 0xed) hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            need = 3;
            if (c == 0xf0) lo = 0x90;
            if (c == 0xf4) hi = 0x8f;
        } else {
            append_utf8(out, 0xfffd);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (size_t k = 0; k < need; ++k, ++j) {
            uint8_t min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xbf;
            if (j >= in.size() || in[j] < min || in[j] > max) {
                ok = false;
                break;
            }
        }
        if (!ok) {
            append_utf8(out, 0xfffd);
            i = j;
            continue;
        }
        out.append(reinterpret_cast<const char*>(in.data() + i), need + 1);
        i = j;
    }
    return out;
}

// Length of the Unicode white-space character at the start of `s`, or 0.
size_t white_space_prefix(std::string_view s)
{
    if (s.empty())
        return 0;
    auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    auto is = [&](std::string_view seq) { return s.starts_with(seq) ? seq.size() : 0; };
    for (auto seq : { "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                      "\xe2\x81\x9f", "\xe3\x80\x80" }) {
        if (auto n = is(seq))
            return n;
    }
    if (s.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(s[1]) == 0x80
        && static_cast<unsigned char>(s[2]) >= 0x80 && static_cast<unsigned char>(s[2]) <= 0x8a)
        return 3; // U+2000..U+200A
    return 0;
}

// Start of the last character of `s` (s is valid UTF-8, non-empty).
size_t last_char_start(std::string_view s)
{
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
        --i;
    return i;
}

std::string_view trim_unicode(std::string_view s)
{
    while (size_t n = white_space_prefix(s))
        s.remove_prefix(n);
    while (!s.empty()) {
        size_t start = last_char_start(s);
        if (white_space_prefix(s.substr(start)) != s.size() - start)
            break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

std::optional<std::string> server_message(std::span<const uint8_t> body)
{
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // Any JSON value counts as "parsed": only an object's message or code gives a text. Later duplicates win.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_discarded()) {
        if (!value.is_object())
            return std::nullopt;
        if (auto it = value.find("message"); it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
        if (auto it = value.find("code"); it != value.end() && it->is_string())
            return it->get<std::string>();
        return std::nullopt;
    }
    auto decoded = decode_lossy(body);
    auto trimmed = trim_unicode(decoded);
    if (trimmed.empty())
        return std::nullopt;
    if (trimmed.size() <= max_body_message_bytes)
        return std::string(trimmed);
    size_t cut = max_body_message_bytes;
    while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xc0) == 0x80)
        --cut;
    return std::string(trimmed.substr(0, cut)) + "\xe2\x80\xa6";
}

} // namespace

Error invalid_account_key_length_error(std::vector<uint8_t> decoded)
{
    wipe(decoded);
    return Error("invalid account encryption key length", ErrorKind::InvalidInput);
}

Error secure_storage_error(Error platform_error)
{
    return Error("Vornhale couldn't access secure storage: " + platform_error.to_string(), platform_error.kind(),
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
    auto hex = fmt::format("0x{:08X}", status);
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
Error ncrypt_export_key_size_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptExportKey(size)", status, t); }
Error ncrypt_export_key_data_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptExportKey(data)", status, t); }
Error ncrypt_sign_hash_size_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptSignHash(size)", status, t); }
Error ncrypt_sign_hash_data_error(uint32_t status, std::string_view t) { return ncrypt_error("NCryptSignHash(data)", status, t); }

Error invalid_signature_components_error(Error)
{
    return Error("device signing signature components are invalid", ErrorKind::Crypto);
}

Error decrypted_key_length_error(std::vector<uint8_t> decrypted)
{
    wipe(decrypted);
    return Error("decrypted key is not 32 bytes", ErrorKind::Crypto);
}

Error invalid_private_key_error(Error parser_error)
{
    return Error("Enter a valid OpenSSH private key: " + parser_error.to_string(), ErrorKind::InvalidInput);
}

Error api_error_from_response(uint16_t status, std::string_view path, std::span<const uint8_t> body)
{
    if (auto message = server_message(body))
        return Error(std::move(*message), ErrorKind::Http, status);
    auto phrase = http_reason_phrase(status);
    return Error(fmt::format("HTTP {} {} for {}", status, phrase.empty() ? "<unknown status code>" : phrase, path),
                 ErrorKind::Http, status);
}

} // namespace vh::app
