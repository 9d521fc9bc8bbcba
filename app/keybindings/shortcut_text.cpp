/*
 * Converts between shortcut texts, keystrokes and the labels shown to the user. A typed text
 * passes the token count, then the framework's parser, then format_shortcut, whose fixed modifier
 * order makes two spellings of one keystroke equal as strings. A recorded key press joins at that
 * last step. The label functions produce text for display, not for parsing back, and
 * terminal_shortcut expects text that is already normalised. Failures come back as KeybindingError
 * values.
 */
#include "app/keybindings/shortcut_text.h"

#include "app/components/key_display.h"
#include "ui/unicode.h"

namespace vh::app {

namespace {

// The framework's parser takes shift as implied by a shifted symbol ("secondary-}" is typed with shift held), so
// the normalised text leaves that shift out: the default "secondary-}" stays what it says.
bool is_shifted_symbol(std::string_view key)
{
    static constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
    // A key name longer than one byte, such as "enter", cannot match, so it keeps its shift.
    return key.size() == 1 && shifted.find(key[0]) != std::string_view::npos;
}

// One code point at `i` (a malformed byte counts as one non-space character).
uint32_t decode_at(std::string_view text, size_t& i)
{
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xe2 >> 4 is 14, hence three bytes. A stray
    // continuation byte such as 0x80 fits no pattern and gives 0. That case and a sequence cut off
    // by the end of the text both advance by one byte, so the caller's loop always moves on.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
        ++i;
        return 0xfffd;
    }
    // The mask keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
    // four.
    uint32_t c = len == 1 ? b : b & (0x7f >> len);
    for (size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    i += len;
    return c;
}

// Tokens are separated by ASCII and Unicode white space.
size_t count_tokens(std::string_view text)
{
    size_t tokens = 0;
    bool in_token = false;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t c = decode_at(text, i);
        if (ui::unicode::is_white_space(c))
            in_token = false;
        else if (!in_token) {
            // A token is counted on its first character, so "alt-x  alt-y" gives 2 however wide
            // the gap, and leading or trailing space adds nothing.
            in_token = true;
            ++tokens;
        }
    }
    return tokens;
}

} // namespace

std::string KeybindingError::message() const
{
    switch (kind) {
    case Kind::UnknownCommand:
        return "Unknown command: " + text;
    case Kind::InvalidShortcut:
        return "Invalid shortcut: " + text;
    case Kind::Sequence:
        return "Shortcut sequences are not supported yet: " + text;
    case Kind::ModifierOnly:
        return "Modifier-only shortcuts are not supported.";
    case Kind::Conflict:
        return text + " is already assigned to " + other_title + ".";
    case Kind::Failed:
        break;
    }
    return text;
}

std::string format_shortcut(const ui::Keystroke& keystroke)
{
    // The order of these tests is the stored form itself. Stored texts are compared as strings, so
    // changing the order would stop saved bindings from matching new ones.
    std::string out;
    const auto& m = keystroke.modifiers;
    if (m.control)
        out += "secondary-";
    if (m.function)
        out += "fn-";
    if (m.alt)
        out += "alt-";
    if (m.platform)
        out += "win-";
    if (m.shift && !is_shifted_symbol(keystroke.key))
        out += "shift-";
    out += keystroke.key;
    return out;
}

KeybindingResult<std::string> normalize_shortcut(std::string_view text)
{
    // Checked before parsing, so "alt-x alt-y" is reported as a sequence and not as an invalid
    // shortcut.
    if (count_tokens(text) != 1)
        return KeybindingError { KeybindingError::Kind::Sequence, std::string(text), {} };
    auto parsed = ui::Keystroke::parse(text);
    if (!parsed.has_value())
        return KeybindingError { KeybindingError::Kind::InvalidShortcut, std::string(text), {} };
    return format_shortcut(*parsed);
}

KeybindingResult<std::vector<std::string>> normalize_shortcut_list(std::vector<std::string> texts)
{
    // Works on the function's own copy, so a failure halfway returns no partly normalised list.
    for (auto& text : texts) {
        auto normalized = normalize_shortcut(text);
        if (!normalized.has_value())
            return normalized.error();
        text = std::move(normalized).value();
    }
    return texts;
}

KeybindingResult<std::string> keystroke_to_shortcut(const ui::Keystroke& keystroke)
{
    const auto& key = keystroke.key;
    if (key == "alt" || key == "shift" || key == "control" || key == "platform" || key == "function")
        return KeybindingError { KeybindingError::Kind::ModifierOnly, {}, {} };
    return format_shortcut(keystroke);
}

std::string shortcut_display_label(std::string_view text)
{
    auto parsed = ui::Keystroke::parse(text);
    if (!parsed.has_value())
        return std::string(text);
    const auto& m = parsed->modifiers;
    std::string out;
    if (m.control)
        out += "ctrl-";
    if (m.alt)
        out += "alt-";
    if (m.platform)
        out += "\u229e";
    if (m.shift && !is_shifted_symbol(parsed->key))
        out += "shift-";
    std::string key = parsed->key;
    // "secondary-shift-p" becomes "ctrl-shift-P"; a named key such as "enter" is longer than one
    // byte and keeps its case.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
        key[0] = char(key[0] - 'a' + 'A');
    return out + key;
}

std::vector<std::string> shortcut_display_labels(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts)
        out.push_back(shortcut_display_label(t));
    return out;
}

std::string shortcut_keycap_text(std::string_view text)
{
    std::string out;
    size_t start = 0;
    // With no dash left, end is the text's size and start becomes size + 1, which ends the loop.
    // An empty text makes one pass with an empty part and yields "".
    while (start <= text.size()) {
        size_t end = text.find('-', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(start, end - start);
        while (!part.empty() && ui::unicode::is_white_space(static_cast<unsigned char>(part.front())))
            part.remove_prefix(1);
        while (!part.empty() && ui::unicode::is_white_space(static_cast<unsigned char>(part.back())))
            part.remove_suffix(1);
        if (!part.empty()) {
            if (!out.empty())
                out += ' ';
            out += key_display_text(part == "secondary" ? std::string_view("ctrl") : part);
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::string> terminal_shortcut(std::string_view normalized)
{
    constexpr std::string_view control = "secondary-";
    // Exactly one character may follow the prefix, so "secondary-shift-w" and "secondary-enter"
    // stay as they are; the range check below then turns away digits and symbols such as
    // "secondary-,".
    if (normalized.size() != control.size() + 1 || !normalized.starts_with(control))
        return std::nullopt;
    char key = normalized.back();
    if (key < 'a' || key > 'z')
        return std::nullopt;
    return std::string(control) + "shift-" + key;
}

} // namespace vh::app
