// The bytes the view writes for pastes, lines and cursor travel (pastes, snippets, click-to-move). The view
// adds its own bookkeeping around them; these functions only shape what reaches the shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vh::term_ui {

inline constexpr std::string_view bracketed_paste_start = "\x1b[200~";
inline constexpr std::string_view bracketed_paste_end = "\x1b[201~";

// Line ends become CR (CR LF counts once). As xterm pastes by default, NUL, EOT, ENQ, BS, ESC and DEL become a
// space (so an "ESC [ 2 0 1 ~" in the clipboard cannot end a bracketed paste early and let the rest run as typed
// commands), and so do the C1 controls U+0080..U+009F, which the terminal would take as ESC sequences when they
// are echoed; tab and the other C0 controls stay. With bracketed paste the text is wrapped in the markers. Empty
// text gives empty bytes: nothing to write.
std::string paste_bytes(std::string_view text, bool bracketed_paste);

// The text and a line feed, unless it already ends in one. Empty text gives empty bytes.
std::string line_bytes(std::string_view text);

enum class CursorDirection : uint8_t { Up, Down, Right, Left };

// `count` arrow-key sequences (ESC [ A/B/C/D, or ESC O ... in application cursor mode), for one write.
std::string cursor_move_bytes(CursorDirection direction, uint64_t count, bool app_cursor);

} // namespace vh::term_ui
