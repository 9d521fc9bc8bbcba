// Turns one key press of the terminal view into the bytes the program in the terminal reads: xterm's legacy
// encoding, or the kitty keyboard protocol once the program has pushed enhancement flags. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::term_ui {

struct KeyModifiers {
    bool control { false };
    bool alt { false };
    bool shift { false };
    bool platform { false }; // the Super key
    bool function { false };
};

// The UI framework's key event as the encoder reads it.
struct Keystroke {
    std::string key;                     // lowercase name: "a", "up", "pageup", "f5", "shift", ...
    std::optional<std::string> key_char; // text the key types with the current modifiers and layout
    KeyModifiers modifiers;
};

// Snapshot of the engine's modes taken just before encoding.
struct KeyboardModeFlags {
    bool app_cursor { false };                     // DECCKM
    bool disambiguate_escape_codes { false };      // kitty flag 1
    bool report_event_types { false };             // kitty flag 2
    bool report_alternate_keys { false };          // kitty flag 4
    bool report_all_keys_as_escape_codes { false }; // kitty flag 8
    bool report_associated_text { false };         // kitty flag 16
};

// A functional key of the kitty protocol: a final letter, a number and a tilde, or a number and a final.
struct KittyFunctionalKey {
    enum class Form : uint8_t { Letter, Tilde, Code };
    Form form { Form::Letter };
    uint32_t number { 0 };
    char32_t final { 0 };
};

// The entry point for a key press; nothing means nothing is written.
std::optional<std::string> encode_keystroke(const Keystroke& keystroke, const KeyboardModeFlags& modes,
                                            bool normal_screen);

// Ctrl with a line-editing key on the normal screen: word and line motions a shell's line editor understands.
std::optional<std::string_view> line_editing_shortcut(const Keystroke& keystroke, bool normal_screen);

std::optional<std::string> encode_legacy_key(const Keystroke& keystroke, bool app_cursor, bool normal_screen,
                                             bool use_shortcuts);

std::optional<KittyFunctionalKey> kitty_functional_key_code(std::string_view key);

// SS3 + letter in application cursor mode without modifiers, else CSI + letter.
std::string cursor_key_sequence(char letter, bool app_cursor, const KeyModifiers& modifiers);

bool is_text_editing_key(std::string_view key);
bool needs_csi_u_when_disambiguating(std::string_view key, const KeyModifiers& modifiers);

// "key=a text=Some(\"a\") ctrl=false alt=false shift=false platform=false function=false", for log lines.
std::string describe_keystroke(const Keystroke& keystroke);

} // namespace vh::term_ui
