// libFuzzer target: the keyboard and mouse encoders under every mode the engine can be put in by a program's output.
// Bytes 0-1 hold the mode and modifier bits, byte 2 picks the encoder and the rest is the key's name and text
// (split at the first NUL) or the mouse report's button and cell.
#include "terminal_ui/input/input_writer.h"
#include "terminal_ui/input/keyboard.h"
#include "terminal_ui/input/mouse.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vh::term_ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t a = data[0], b = data[1], pick = data[2];
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    auto bit = [](uint8_t v, int n) { return ((v >> n) & 1) != 0; };
    switch (pick % 3) {
    case 0: {
        Keystroke k;
        size_t nul = rest.find('\0');
        k.key = std::string(rest.substr(0, nul));
        if (nul != std::string_view::npos)
            k.key_char = std::string(rest.substr(nul + 1));
        k.modifiers = { bit(b, 0), bit(b, 1), bit(b, 2), bit(b, 3), bit(b, 4) };
        KeyboardModeFlags modes { bit(a, 0), bit(a, 1), bit(a, 2), bit(a, 3), bit(a, 4), bit(a, 5) };
        (void)encode_keystroke(k, modes, bit(a, 6));
        (void)describe_keystroke(k);
        break;
    }
    case 1: {
        if (rest.size() < 9)
            return 0;
        auto word = [&](size_t at) {
            return uint32_t(uint8_t(rest[at])) << 24 | uint32_t(uint8_t(rest[at + 1])) << 16
                | uint32_t(uint8_t(rest[at + 2])) << 8 | uint8_t(rest[at + 3]);
        };
        MouseModeFlags modes { bit(a, 0), bit(a, 1), bit(a, 2), bit(a, 3), bit(a, 4), bit(a, 5) };
        (void)encode_mouse_report(modes, MouseReportKind(b % 8), uint8_t(rest[0]), word(1), word(5),
                                  { bit(b, 3), bit(b, 4), bit(b, 5) });
        break;
    }
    default:
        (void)paste_bytes(rest, bit(a, 0));
        (void)line_bytes(rest);
        (void)cursor_move_bytes(CursorDirection(b % 4), a, bit(b, 2));
        break;
    }
    return 0;
}
