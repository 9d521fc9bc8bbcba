/*
 * Decodes and trims UTF-8 text, and builds on that to resolve directories, shorten log text and
 * pick a shell name. Most functions rest on one decoder that reports malformed input as length 0,
 * and each caller decides what to do with such a byte. Directory lookups trim the text, expand a
 * leading tilde from HOME and then check the file system.
 */
#include "terminal_ui/text/text_utils.h"

#include "base/hex.h"

#include <cstdlib>
#include <system_error>

namespace vh::term_ui {

namespace {

// Counted in characters after trimming, not in bytes; the added dots come on top.
constexpr size_t log_text_limit = 200;

// Length and value of the UTF-8 sequence at `i`, or length 0 when it is not a valid one.
std::pair<size_t, char32_t> utf8_at(std::string_view s, size_t i)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return { 1, b0 };
    size_t len;
    char32_t c;
    // Smallest value that needs this length. It exposes overlong forms: C0 80 decodes to 0, which
    // is below 0x80, and is rejected.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return { 0, 0 };
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (i + len > s.size())
        return { 0, 0 };
    for (size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return { 0, 0 };
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 130 to 8364, which is
        // U+20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Surrogates and values above U+10FFFF are not characters in UTF-8, even when the bit pattern
    // fits.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return { 0, 0 };
    return { len, c };
}

bool is_existing_directory(const std::filesystem::path& path)
{
    std::error_code ec;
    // symlink_status does not follow a link in the last component, so a link to a directory is
    // refused. With the error code overload a missing path yields false instead of an exception.
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

} // namespace

// Malformed input never fails: each bad byte becomes one U+FFFD and decoding resumes at the next
// byte, so indexes into the result stay well defined.
std::vector<char32_t> chars_vec(std::string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto [len, c] = utf8_at(text, i);
        if (len == 0) {
            out.push_back(0xFFFD);
            ++i;
        } else {
            out.push_back(c);
            i += len;
        }
    }
    return out;
}

std::string to_utf8(const std::vector<char32_t>& chars)
{
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars)
        append_utf8(out, c);
    return out;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// The result is a view into the caller's text and must not outlive it. Malformed bytes are not
// white space, so they end the trimming on either side.
std::string_view trim(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        auto [len, c] = utf8_at(text, start);
        if (len == 0 || !is_white_space(c))
            break;
        start += len;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last character.
        size_t k = end - 1;
        // For U+3000, stored as E3 80 80, this walks back two bytes to E3, and the length 3 then
        // reaches exactly to the end.
        while (k > start && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80)
            --k;
        auto [len, c] = utf8_at(text, k);
        // Requiring the character to end at the current end keeps a space followed by a stray
        // continuation byte from being cut off.
        if (len == 0 || k + len != end || !is_white_space(c))
            break;
        end = k;
    }
    return text.substr(start, end - start);
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skipping both digits means decoded output is not decoded again: "%2541" gives
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    // One bad result discards all decoding, so the caller gets either valid UTF-8 or the untouched
    // input.
    if (!is_valid_utf8(out))
        return std::string(text);
    return out;
}

std::optional<std::filesystem::path> home_dir()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return std::nullopt;
    std::string_view value(home);
    if (!is_valid_utf8(value) || trim(value).empty())
        return std::nullopt;
    // Trimming only tests for a blank value; the path keeps HOME as it was set, surrounding spaces
    // included.
    return std::filesystem::path(std::string(value));
}

std::optional<std::filesystem::path> resolve_directory(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    std::string_view t = trim(*text);
    if (t.empty())
        return std::nullopt;
    std::filesystem::path path;
    if (t == "~") {
        auto home = home_dir();
        if (!home)
            return std::nullopt;
        path = *home;
    } else if (t.starts_with("~/") || t.starts_with("~\\")) {
        auto home = home_dir();
        if (!home)
            return std::nullopt;
        // Joining with an absolute right side would discard home, so the separator is cut off
        // together with the tilde.
        path = *home / std::string(t.substr(2));
    } else {
        path = std::string(t);
    }
    if (!is_existing_directory(path))
        return std::nullopt;
    return path;
}

// Tries the requested directory, then home unless skipped, then the working directory. The result
// is empty only if the last step fails too.
std::optional<std::filesystem::path> resolve_start_directory(std::optional<std::string_view> requested,
                                                             bool skip_home_directory)
{
    if (auto dir = resolve_directory(requested))
        return dir;
    // home_dir only reads the variable, so the directory itself still has to be checked here.
    if (!skip_home_directory)
        if (auto home = home_dir(); home && is_existing_directory(*home))
            return home;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec)
        return std::nullopt;
    return cwd;
}

std::optional<std::string> resolve_directory_text(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    std::string_view t = trim(*text);
    if (t.empty())
        return std::nullopt;
    if (auto dir = resolve_directory(t))
        return to_utf8(chars_vec(dir->string()));
    return std::string(t);
}

std::string truncate_for_log(std::string_view text)
{
    std::string_view t = trim(text);
    size_t count = 0;
    for (size_t i = 0; i < t.size();) {
        auto [len, c] = utf8_at(t, i);
        i += len == 0 ? 1 : len;
        // The cut needs text left over after the 200th character, so exactly 200 characters come
        // back without dots.
        if (++count == log_text_limit && i < t.size())
            return std::string(t.substr(0, i)) + "...";
    }
    return std::string(t);
}

std::optional<std::string> shell_from_env(const std::map<std::string, std::string>& env)
{
    auto it = env.find("SHELL");
    if (it == env.end())
        return std::nullopt;
    std::string_view value = it->second;
    // Stopping at one character keeps "/" from becoming empty here; it then gives an empty name
    // below and is refused.
    while (value.size() > 1 && value.back() == '/')
        value.remove_suffix(1); // a trailing separator is ignored
    auto slash = value.rfind('/');
    std::string_view name = slash == std::string_view::npos ? value : value.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name))
        return std::nullopt;
    return std::string(name);
}

} // namespace vh::term_ui
