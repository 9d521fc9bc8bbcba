/*
 * Maps a keystroke to terminal bytes along one of two routes. encode_keystroke picks the route
 * from the mode flags: the legacy encoder, with the line-editing shortcuts tried first, or the
 * kitty encoder. The kitty encoder looks the key up in the tables below, builds a CSI sequence
 * from number, modifiers and text, and hands keys that need no escape code back to the legacy
 * encoder with shortcuts off. An empty optional means the key sends nothing. The tables are
 * constant and the lowercase locale is created once, so no call affects the bytes of a later one.
 */
#include "terminal_ui/input/keyboard.h"

#include "terminal_ui/text/text_utils.h"

#include <algorithm>
#include <array>
#include <vector>
#include <locale>
#include <fmt/format.h>

namespace vh::term_ui {

namespace {

constexpr char esc = '\x1b';

struct FunctionKey {
    std::string_view name;
    std::string_view bytes;
};

// Legacy F1..F12 without modifiers (xterm's PC-style function keys).
constexpr std::array legacy_function_keys {
    FunctionKey { "f1", "\x1bOP" },    FunctionKey { "f2", "\x1bOQ" },    FunctionKey { "f3", "\x1bOR" },
    FunctionKey { "f4", "\x1bOS" },    FunctionKey { "f5", "\x1b[15~" },  FunctionKey { "f6", "\x1b[17~" },
    FunctionKey { "f7", "\x1b[18~" },  FunctionKey { "f8", "\x1b[19~" },  FunctionKey { "f9", "\x1b[20~" },
    FunctionKey { "f10", "\x1b[21~" }, FunctionKey { "f11", "\x1b[23~" }, FunctionKey { "f12", "\x1b[24~" },
};

struct NamedFunctional {
    std::string_view name;
    KittyFunctionalKey key;
};

using Form = KittyFunctionalKey::Form;
// The form decides what encode_kitty does with the number: a Letter entry sends at most a
// placeholder 1, while Tilde and Code entries always send their own. f3 breaks the run of letters
// P, Q, S and goes out as ESC [ 13 ~.
constexpr std::array kitty_functional_keys {
    NamedFunctional { "up", { Form::Letter, 0, U'A' } },       NamedFunctional { "down", { Form::Letter, 0, U'B' } },
    NamedFunctional { "right", { Form::Letter, 0, U'C' } },    NamedFunctional { "left", { Form::Letter, 0, U'D' } },
    NamedFunctional { "end", { Form::Letter, 0, U'F' } },      NamedFunctional { "home", { Form::Letter, 0, U'H' } },
    NamedFunctional { "f1", { Form::Letter, 0, U'P' } },       NamedFunctional { "f2", { Form::Letter, 0, U'Q' } },
    NamedFunctional { "f3", { Form::Code, 13, U'~' } },        NamedFunctional { "f4", { Form::Letter, 0, U'S' } },
    NamedFunctional { "insert", { Form::Tilde, 2, U'~' } },    NamedFunctional { "delete", { Form::Tilde, 3, U'~' } },
    NamedFunctional { "pageup", { Form::Tilde, 5, U'~' } },    NamedFunctional { "pagedown", { Form::Tilde, 6, U'~' } },
    NamedFunctional { "f5", { Form::Tilde, 15, U'~' } },       NamedFunctional { "f6", { Form::Tilde, 17, U'~' } },
    NamedFunctional { "f7", { Form::Tilde, 18, U'~' } },       NamedFunctional { "f8", { Form::Tilde, 19, U'~' } },
    NamedFunctional { "f9", { Form::Tilde, 20, U'~' } },       NamedFunctional { "f10", { Form::Tilde, 21, U'~' } },
    NamedFunctional { "f11", { Form::Tilde, 23, U'~' } },      NamedFunctional { "f12", { Form::Tilde, 24, U'~' } },
    NamedFunctional { "scrolllock", { Form::Code, 57359, U'u' } },
    NamedFunctional { "printscreen", { Form::Code, 57361, U'u' } },
    NamedFunctional { "pause", { Form::Code, 57362, U'u' } },  NamedFunctional { "menu", { Form::Code, 57363, U'u' } },
};

// Kitty codes of the right-hand modifier keys and the lock keys, reported only with "report all keys".
struct NamedCode {
    std::string_view name;
    uint32_t code;
};
// super and cmd share a code, so a program cannot tell the two names apart.
constexpr std::array kitty_modifier_keys {
    NamedCode { "shift", 57447 }, NamedCode { "control", 57448 }, NamedCode { "alt", 57449 },
    NamedCode { "super", 57450 }, NamedCode { "cmd", 57450 },     NamedCode { "capslock", 57358 },
    NamedCode { "numlock", 57360 },
};
// These names are longer than one character, so single_char cannot supply their codes.
constexpr std::array kitty_text_keys {
    NamedCode { "tab", 9 },     NamedCode { "enter", 13 },      NamedCode { "space", 32 },
    NamedCode { "escape", 27 }, NamedCode { "backspace", 127 },
};

// US layout: the unshifted key of each shifted symbol.
constexpr std::string_view shifted_symbols = "!\"#$%&()*+:<>?@^_{|}~";
// Paired by position with shifted_symbols, so both strings must keep the same length and order:
// '!' at index 0 maps to '1', '"' at index 1 to the apostrophe.
constexpr std::string_view unshifted_symbols = "1'3457908=;,./26-[\\]`";

bool any_modifier(const KeyModifiers& m) { return m.control || m.alt || m.shift || m.platform || m.function; }

// The bits before the protocol's offset of one, which encode_kitty adds when it writes the field:
// Ctrl+Shift is 4 + 1 = 5 and goes out as 6. The function modifier has no bit here and is lost in
// the sequence.
uint32_t kitty_modifier_value(const KeyModifiers& m)
{
    return (m.shift ? 1u : 0u) | (m.alt ? 2u : 0u) | (m.control ? 4u : 0u) | (m.platform ? 8u : 0u);
}

// Decodes `text` when it is exactly one Unicode scalar value.
std::optional<char32_t> single_char(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    auto b0 = static_cast<unsigned char>(text[0]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start a character, such
    // as a continuation byte. The size must match exactly, so a longer name like "up" is rejected
    // even though its first byte is valid.
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || text.size() != len)
        return std::nullopt;
    if (len == 1)
        return b0;
    // Keeps the payload bits of the lead byte. For C3 A9 the length is 2, the mask is 0x1F and c
    // starts as 3; the loop then gives 3 * 64 + 0x29 = 233.
    char32_t c = b0 & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    return c;
}

// Unicode lowercase of one character through the C.UTF-8 locale; ASCII alone when that locale is missing.
char32_t to_lower(char32_t c)
{
    // Initialised once, on the first call. A missing locale is remembered as null, so the lookup
    // is not repeated for each key.
    static const std::locale* utf8 = [] {
        try {
            return new std::locale("C.UTF-8"); // process-wide, never freed
        } catch (const std::runtime_error&) {
            return static_cast<std::locale*>(nullptr);
        }
    }();
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (utf8 == nullptr || c < 0x80)
        return c;
    return static_cast<char32_t>(std::use_facet<std::ctype<wchar_t>>(*utf8).tolower(static_cast<wchar_t>(c)));
}

std::string csi(std::string_view rest) { return std::string("\x1b[") + std::string(rest); }

// Works in three steps: collect the text to attach, pass keys that need no escape code to the
// legacy encoder, then assemble the fields. Application cursor mode matters only to the legacy
// encoder, so a plain up arrow is ESC [ A here whatever that mode says.
std::optional<std::string> encode_kitty(const Keystroke& ks, const KeyboardModeFlags& modes, bool normal_screen)
{
    const auto& m = ks.modifiers;
    // Shortcuts are off on this path: a program that pushed kitty flags gets the real key, not a
    // line-editing replacement.
    auto legacy = [&] { return encode_legacy_key(ks, modes.app_cursor, normal_screen, false); };

    std::optional<std::string> text;
    if (modes.report_all_keys_as_escape_codes && modes.report_associated_text && ks.key_char
        && !ks.key_char->empty()) {
        // A lone control byte is not reported as text. Ctrl+A with the text 0x01 therefore gives
        // ESC [ 97;5u with no third field.
        bool control_byte = ks.key_char->size() == 1
            && (static_cast<unsigned char>((*ks.key_char)[0]) < 0x20 || (*ks.key_char)[0] == 0x7F);
        if (!control_byte)
            text = *ks.key_char;
    }

    auto functional = kitty_functional_key_code(ks.key);
    // Functional keys skip this block and always become a sequence. For the rest, without "report
    // all keys", a lone modifier key goes to the legacy encoder first, before its own modifier bit
    // could make it look like a combination to disambiguate.
    if (!modes.report_all_keys_as_escape_codes && !functional) {
        std::string_view k = ks.key;
        if (k == "shift" || k == "super" || k == "alt" || k == "cmd" || k == "control")
            return legacy();
        if (!(modes.disambiguate_escape_codes && needs_csi_u_when_disambiguating(k, m))) {
            if (is_text_editing_key(k))
                return legacy();
            if (ks.key_char && !ks.key_char->empty())
                return legacy();
            // A one-character key without text, plain or with Shift alone, is still ordinary
            // typing; the legacy encoder sends its name as the text.
            if (single_char(k) && !m.control && !m.alt && !m.platform && !m.function)
                return legacy();
        }
    }

    uint32_t mods = kitty_modifier_value(m);
    std::string number;
    char32_t final = U'u';
    if (functional) {
        final = functional->final;
        // A letter key needs no number unless further fields follow: up is ESC [ A, but Shift+up
        // is ESC [ 1;2A, where the 1 only holds the first position.
        if (functional->form == Form::Letter) {
            if (mods != 0 || text)
                number = "1";
        } else {
            number = std::to_string(functional->number);
        }
    } else if (auto named = std::find_if(kitty_text_keys.begin(), kitty_text_keys.end(),
                                         [&](const NamedCode& n) { return n.name == ks.key; });
               named != kitty_text_keys.end()) {
        number = std::to_string(named->code);
    } else if (auto modifier = std::find_if(kitty_modifier_keys.begin(), kitty_modifier_keys.end(),
                                            [&](const NamedCode& n) { return n.name == ks.key; });
               modes.report_all_keys_as_escape_codes && modifier != kitty_modifier_keys.end()) {
        number = std::to_string(modifier->code);
    } else if (auto c = single_char(ks.key)) {
        char32_t base;
        // The main code is that of the unshifted key, so '!' becomes 49 ('1') and 'A' becomes 97.
        // Other characters are lowercased only when Shift is held. The table is searched for ASCII
        // alone, since a larger value would be cut down by the cast to char.
        size_t shifted = *c < 0x80 ? shifted_symbols.find(static_cast<char>(*c)) : std::string_view::npos;
        if (shifted != std::string_view::npos)
            base = static_cast<unsigned char>(unshifted_symbols[shifted]);
        else if (*c >= U'A' && *c <= U'Z')
            base = *c + 0x20;
        else if (m.shift)
            base = to_lower(*c);
        else
            base = *c;
        number = std::to_string(static_cast<uint32_t>(base));
        // The shifted character is added only when it differs from the base: '!' gives 49:33,
        // while "a" with Shift gives plain 97.
        if (modes.report_alternate_keys && *c != base)
            number += ":" + std::to_string(static_cast<uint32_t>(*c));
    } else if (modes.report_all_keys_as_escape_codes && text) {
        // Text from a key that has no code of its own still gets through under key number 0, for
        // example ESC [ 0;1;43u for a "+".
        number = "0";
    } else {
        return legacy();
    }

    std::string out = csi(number);
    // The modifier field is also written when there is text but no modifier, because the text must
    // stand third: "a" gives ESC [ 97;1;97u.
    if (mods != 0 || text)
        out += ";" + std::to_string(mods + 1);
    if (text) {
        out += ";";
        bool first = true;
        for (char32_t c : chars_vec(*text)) {
            if (!first)
                out += ":";
            out += std::to_string(static_cast<uint32_t>(c));
            first = false;
        }
    }
    append_utf8(out, final);
    return out;
}

} // namespace

// Alternate keys and associated text only refine a kitty sequence, so those two flags by
// themselves leave the legacy encoding in force.
std::optional<std::string> encode_keystroke(const Keystroke& keystroke, const KeyboardModeFlags& modes,
                                            bool normal_screen)
{
    bool kitty = modes.disambiguate_escape_codes || modes.report_event_types || modes.report_all_keys_as_escape_codes;
    if (!kitty)
        return encode_legacy_key(keystroke, modes.app_cursor, normal_screen, true);
    return encode_kitty(keystroke, modes, normal_screen);
}

std::optional<std::string_view> line_editing_shortcut(const Keystroke& keystroke, bool normal_screen)
{
    const auto& m = keystroke.modifiers;
    // Control must be the only modifier. Outside the normal screen the key falls through to its
    // usual bytes, so a full-screen program does not receive editing commands.
    if (!normal_screen || !m.control || m.alt || m.shift || m.platform || m.function)
        return std::nullopt;
    std::string_view k = keystroke.key;
    if (k == "backspace")
        return "\x17";
    if (k == "delete")
        return "\x1b" "d";
    if (k == "left" || k == "home")
        return "\x1b[H";
    if (k == "right" || k == "end")
        return "\x1b[F";
    return std::nullopt;
}

std::string cursor_key_sequence(char letter, bool app_cursor, const KeyModifiers& modifiers)
{
    std::string out(1, esc);
    // Modifiers are not encoded in the sequence; a modifier only forces the CSI form. Shift+up in
    // application cursor mode is ESC [ A, not ESC O A.
    out += (app_cursor && !any_modifier(modifiers)) ? 'O' : '[';
    out += letter;
    return out;
}

// The order of the checks decides the result. Named keys come before the Control branch, so
// Ctrl+space is still a space and Ctrl+tab a tab. Control comes before the text, so Ctrl+C gives
// its control byte even when the event carries text.
std::optional<std::string> encode_legacy_key(const Keystroke& keystroke, bool app_cursor, bool normal_screen,
                                             bool use_shortcuts)
{
    if (use_shortcuts)
        if (auto shortcut = line_editing_shortcut(keystroke, normal_screen))
            return std::string(*shortcut);

    const auto& m = keystroke.modifiers;
    std::string_view k = keystroke.key;
    if (k == "escape")
        return std::string(1, esc);
    if (k == "backspace")
        return std::string("\x7f");
    if (k == "space")
        return std::string(" ");
    if (k == "enter")
        return std::string(m.shift ? "\n" : "\r");
    if (k == "tab")
        return std::string(m.shift && !m.control && !m.alt && !m.platform && !m.function ? "\x1b[Z" : "\t");
    if (k == "delete")
        return std::string("\x1b[3~");
    if (k == "pageup")
        return std::string("\x1b[5~");
    if (k == "pagedown")
        return std::string("\x1b[6~");
    static constexpr std::array<std::pair<std::string_view, char>, 6> cursor_keys {
        { { "up", 'A' }, { "down", 'B' }, { "right", 'C' }, { "left", 'D' }, { "end", 'F' }, { "home", 'H' } }
    };
    for (const auto& [name, letter] : cursor_keys)
        if (k == name)
            return cursor_key_sequence(letter, app_cursor, m);

    // The function modifier is not tested, so fn+F5 sends the same bytes as F5. With any other
    // modifier the key falls through, and its name is too long for the single-byte cases below.
    if (!m.control && !m.alt && !m.shift && !m.platform)
        for (const auto& f : legacy_function_keys)
            if (k == f.name)
                return std::string(f.bytes);

    if (m.control) {
        if (m.platform || m.function || k.size() != 1)
            return std::nullopt;
        auto c = static_cast<unsigned char>(k[0]);
        // Setting bit 0x20 folds case, then 'a' (0x61) maps to 1: 'c' and 'C' both give 0x03.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return std::string(1, static_cast<char>((c | 0x20) - 0x60));
        // Letters are already handled, which leaves '@' and '[' to '_'. Masking maps '@' to NUL
        // and '[' (0x5B) to ESC (0x1B). NUL is a real one-byte result, not an empty one.
        if (c >= 0x40 && c <= 0x5F)
            return std::string(1, static_cast<char>(c & 0x1F));
        return std::nullopt;
    }
    if (m.platform || m.function)
        return std::nullopt;
    if (keystroke.key_char && !keystroke.key_char->empty())
        return *keystroke.key_char;
    // A fallback for events without text. Only one-byte names are typed, so names such as "insert"
    // or "menu" send nothing.
    if (k.size() == 1)
        return std::string(k);
    return std::nullopt;
}

std::optional<KittyFunctionalKey> kitty_functional_key_code(std::string_view key)
{
    for (const auto& f : kitty_functional_keys)
        if (f.name == key)
            return f.key;
    // f13 .. f35 are the kitty private-use codes 57376 .. 57398.
    if (key.size() == 3 && key[0] == 'f' && key[1] >= '1' && key[1] <= '3' && key[2] >= '0' && key[2] <= '9') {
        // f10 to f12 were already found in the table. For f24, n is 24 and the code is 57376 + 11
        // = 57387; f36 passes the digit test but not the range.
        int n = (key[1] - '0') * 10 + (key[2] - '0');
        if (n >= 13 && n <= 35)
            return KittyFunctionalKey { Form::Code, static_cast<uint32_t>(57376 + n - 13), U'u' };
    }
    return std::nullopt;
}

bool is_text_editing_key(std::string_view key)
{
    return key == "enter" || key == "space" || key == "tab" || key == "backspace" || key == "escape";
}

// Shift alone does not count for most keys because their text already shows it; tab, enter and
// backspace need the escape code to tell the shifted key apart. Escape always needs it, since its
// plain byte also starts every sequence.
bool needs_csi_u_when_disambiguating(std::string_view key, const KeyModifiers& modifiers)
{
    if (key == "escape")
        return true;
    if (modifiers.control || modifiers.alt || modifiers.platform || modifiers.function)
        return true;
    if (modifiers.shift)
        return key == "tab" || key == "enter" || key == "backspace";
    return false;
}

std::string describe_keystroke(const Keystroke& keystroke)
{
    std::string text = "None";
    if (keystroke.key_char) {
        text = "Some(\"";
        for (char32_t c : chars_vec(*keystroke.key_char)) {
            switch (c) {
            case U'"': text += "\\\""; break;
            case U'\\': text += "\\\\"; break;
            case U'\n': text += "\\n"; break;
            case U'\r': text += "\\r"; break;
            case U'\t': text += "\\t"; break;
            case U'\0': text += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    text += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
                else
                    append_utf8(text, c);
            }
        }
        text += "\")";
    }
    const auto& m = keystroke.modifiers;
    return fmt::format("key={} text={} ctrl={} alt={} shift={} platform={} function={}", keystroke.key, text,
                       m.control, m.alt, m.shift, m.platform, m.function);
}

} // namespace vh::term_ui
