// Shortcut texts: the one normalised form in which key bindings are stored, compared and bound
// ("secondary-", "fn-", "alt-", "win-", "shift-", then the key), the display labels menus and the palette show
// (ctrl-shift-P), and the errors of the key-binding operations.
#pragma once

#include "ui/expected.h"
#include "ui/input.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// The error of every key-binding operation; `message()` is the text a toast shows.
struct KeybindingError {
    enum class Kind : uint8_t { UnknownCommand, InvalidShortcut, Sequence, ModifierOnly, Conflict, Failed };
    Kind kind { Kind::Failed };
    std::string text;         // the command id, the shortcut text, the label, or the failure's message
    std::string other_title;  // Conflict: the title of the command that owns the shortcut

    std::string message() const;
    friend bool operator==(const KeybindingError&, const KeybindingError&) = default;
};

template<typename T>
using KeybindingResult = ui::Expected<T, KeybindingError>;

// One keystroke text in the normalised form, or Sequence (not exactly one token, the empty text included) or
// InvalidShortcut (the framework's parser refuses it), each carrying the text given.
KeybindingResult<std::string> normalize_shortcut(std::string_view text);
// The list normalised in order; the first failure is the result and the texts after it are never looked at.
KeybindingResult<std::vector<std::string>> normalize_shortcut_list(std::vector<std::string> texts);
// A pressed keystroke as shortcut text; a modifier pressed on its own is ModifierOnly.
KeybindingResult<std::string> keystroke_to_shortcut(const ui::Keystroke& keystroke);
std::string format_shortcut(const ui::Keystroke& keystroke);

// The label of one shortcut text: "ctrl-", "alt-", "⊞" (the Windows key, no dash), "shift-", then the key, a
// single lower-case letter in capitals. A text that does not parse is its own label.
std::string shortcut_display_label(std::string_view text);
std::vector<std::string> shortcut_display_labels(const std::vector<std::string>& texts);

// The keymap editor's key caps: the parts between "-" trimmed, empty ones dropped, "secondary" as "ctrl", each
// through the key-cap text ("Ctrl", "⇧", "P"), joined with one space.
std::string shortcut_keycap_text(std::string_view text);

// While a terminal has the focus, Control with a letter belongs to the program there (clear screen, delete word,
// start of line) and the application's "secondary-<letter>" keys move to Control+Shift with that letter, as other
// terminals on this platform do. The moved text ("secondary-shift-w" for "secondary-w"), or none for a text that
// stays as it is.
std::optional<std::string> terminal_shortcut(std::string_view normalized);

} // namespace vh::app
