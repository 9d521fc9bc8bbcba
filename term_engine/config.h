// Start configuration of a terminal: size limits, history, selection and protocol options.
// Built by the terminal runtime and handed to the Terminal constructor.
#pragma once

#include <cstddef>
#include <string>

namespace vh::term {

enum class CursorShape : uint8_t { Block, HollowBlock, Beam, Underline, Hidden };

struct CursorStyle {
    CursorShape shape = CursorShape::Block;
    bool blinking = false;
    friend bool operator==(const CursorStyle&, const CursorStyle&) = default;
};

enum class Osc52 : uint8_t { Disabled, OnlyCopy, OnlyPaste, CopyPaste };

struct Config {
    // Lines kept above the screen; 10000 is a common terminal default.
    size_t history_lines = 10000;
    // Characters that end a word for semantic (double-click) selection.
    std::u32string word_separators = U",│`|:\"' ()[]{}<>\t.-=+*#&!@%^;?\\~";
    // Shape the cursor returns to on DECSCUSR 0 and reset.
    CursorStyle default_cursor_style{};
    // Programs may switch on the kitty keyboard protocol (CSI > u and friends).
    bool kitty_keyboard = true;
    // OSC 52: programs may store into the clipboard; reading it back is refused by default because it
    // lets any program (or a file being cat'ed) read what the user copied.
    Osc52 osc52 = Osc52::OnlyCopy;
};

struct Size {
    size_t columns = 80;
    size_t screen_lines = 24;
    // Pixel size of one cell, for the replies that need it (CSI 14 t is answered by the runtime).
    float cell_width = 0;
    float cell_height = 0;
};

} // namespace vh::term
