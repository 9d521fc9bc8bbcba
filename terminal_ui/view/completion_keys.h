// The completion list's share of the view's keys: which keys the open list takes, the bytes that type an accepted
// suggestion into the shell's line, and the line the shell will show after them (for the follow-up request).
#pragma once

#include "terminal_ui/completion/sidecar_protocol.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "terminal_ui/input/keyboard.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::term_ui {

enum class CompletionKey : uint8_t { Up, Down, Accept, Enter, Escape, Other };

// "up"/ctrl-p, "down"/ctrl-n, "tab", "enter", "escape" (other modifiers ignored); anything else is Other.
CompletionKey classify_completion_key(const Keystroke& keystroke);
// "up", "ctrl-p", "down" or "ctrl-n": the action names of the log lines.
std::string_view completion_move_name(const Keystroke& keystroke);

// The new selection after a move by `step`, or nothing when the move would leave the list (the list then hides
// and the key reaches the shell).
std::optional<size_t> moved_completion_index(size_t current, size_t count, int step);

// The bytes that turn the typed line into one with the suggestion in place: cursor moves to the end of the
// replaced range, deletions of the part that differs, then the rest of the value (escaped for the shell for file
// and folder names). Nothing when the request's line differs from the typed one, the range does not hold the
// cursor, the value holds control characters (it could run commands), or nothing is left to type.
std::optional<std::string> completion_accept_bytes(const TerminalAutocompleteSuggestion& suggestion,
                                                   const TypedCommand& typed,
                                                   const std::optional<std::string>& requested_line);

// A backslash before each character the shell would read specially; one trailing space stays as it is.
std::string escape_inserted_for_shell(std::string_view text);

// The line after the shell applied `bytes` (cursor right, DEL, printable characters); nothing for anything else.
std::optional<TypedCommand> predict_edited_line(const TypedCommand& typed, std::string_view bytes);

} // namespace vh::term_ui
