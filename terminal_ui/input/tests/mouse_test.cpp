/*
 * Checks the exact bytes reported for mouse presses, releases, drags, moves and wheel turns, using
 * one table of inputs and expected reports. Each row gives encode_mouse_report a set of mode
 * flags, an event and a zero-based cell, and nullopt stands for no report. The flag constants
 * choose which events are reported and in which form: SGR text, classic bytes or UTF-8
 * coordinates.
 */
#include "terminal_ui/input/mouse.h"

#include <gtest/gtest.h>

using namespace vh::term_ui;

namespace {

constexpr MouseModeFlags clicks { .reporting_active = true, .report_clicks = true };
constexpr MouseModeFlags clicks_sgr { .reporting_active = true, .report_clicks = true, .sgr = true };
constexpr MouseModeFlags drag { .reporting_active = true, .report_clicks = true, .report_drag = true };
constexpr MouseModeFlags motion { .reporting_active = true, .report_motion = true };
constexpr MouseModeFlags clicks_utf8 { .reporting_active = true, .report_clicks = true, .utf8 = true };
// Clicks and SGR are on but reporting_active is off, so a press must give nothing: that flag
// outranks the others.
constexpr MouseModeFlags vi_mode { .reporting_active = false, .report_clicks = true, .sgr = true };

// Takes unsigned values and casts each one, because a braced list of chars would reject 0xff as
// narrowing where char is signed.
std::string bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (unsigned v : values)
        out += static_cast<char>(v);
    return out;
}

} // namespace

TEST(MouseEncoding, Reports)
{
    struct Case {
        const char* name;
        MouseModeFlags modes;
        MouseReportKind kind;
        // Wheel rows leave this 0, since the kind alone selects the codes 64 to 67.
        uint8_t button;
        uint32_t column, line;
        MouseReportModifiers mods;
        std::optional<std::string> expected;
    };
    using K = MouseReportKind;
    // Classic reports add 32 to the button value and to the one-based coordinates: column 222
    // gives 222 + 1 + 32 = 255, the last that fits a byte, so 223 gives nothing. The UTF-8 form
    // reaches column 2014 (2047, the last two-byte code point). Shift adds 4 to the button value,
    // alt 8, control 16 and motion 32, so ctrl+shift+right is 2 + 4 + 16 = 22. A classic release
    // sends 3 in place of the button, while SGR keeps the button and ends in "m".
    const Case cases[] = {
        { "sgr press", clicks_sgr, K::Press, 0, 0, 0, {}, "\x1b[<0;1;1M" },
        { "sgr release keeps button", clicks_sgr, K::Release, 2, 0, 0, {}, "\x1b[<2;1;1m" },
        { "sgr large coordinates", clicks_sgr, K::Press, 0, 5000, 3000, {}, "\x1b[<0;5001;3001M" },
        { "classic press", clicks, K::Press, 0, 0, 0, {}, bytes({ 0x1b, '[', 'M', 0x20, 0x21, 0x21 }) },
        { "classic release", clicks, K::Release, 0, 0, 0, {}, bytes({ 0x1b, '[', 'M', 0x23, 0x21, 0x21 }) },
        { "classic release with shift", clicks, K::Release, 1, 0, 0, { .shift = true },
          bytes({ 0x1b, '[', 'M', 0x27, 0x21, 0x21 }) },
        { "ctrl+shift+right", clicks_sgr, K::Press, 2, 0, 0, { .shift = true, .control = true }, "\x1b[<22;1;1M" },
        { "alt press", clicks_sgr, K::Press, 0, 0, 0, { .alt = true }, "\x1b[<8;1;1M" },
        { "drag with clicks only", clicks, K::Drag, 0, 1, 1, {}, std::nullopt },
        { "drag with 1002", drag, K::Drag, 0, 1, 1, {}, bytes({ 0x1b, '[', 'M', 0x40, 0x22, 0x22 }) },
        { "drag with 1003", motion, K::Drag, 1, 1, 1, {}, bytes({ 0x1b, '[', 'M', 0x41, 0x22, 0x22 }) },
        { "move with 1002", drag, K::Move, 0, 1, 1, {}, std::nullopt },
        { "move with 1003", motion, K::Move, 0, 1, 1, {}, bytes({ 0x1b, '[', 'M', 0x43, 0x22, 0x22 }) },
        { "wheel up", clicks_sgr, K::WheelUp, 0, 3, 4, {}, "\x1b[<64;4;5M" },
        { "wheel down", clicks_sgr, K::WheelDown, 0, 3, 4, {}, "\x1b[<65;4;5M" },
        { "wheel left", clicks_sgr, K::WheelLeft, 0, 3, 4, {}, "\x1b[<66;4;5M" },
        { "wheel right", clicks_sgr, K::WheelRight, 0, 3, 4, {}, "\x1b[<67;4;5M" },
        { "classic column 222", clicks, K::Press, 0, 222, 0, {}, bytes({ 0x1b, '[', 'M', 0x20, 0xff, 0x21 }) },
        { "classic column 223", clicks, K::Press, 0, 223, 0, {}, std::nullopt },
        { "classic line 223", clicks, K::Press, 0, 0, 223, {}, std::nullopt },
        { "utf8 column 94 is one byte", clicks_utf8, K::Press, 0, 94, 0, {}, bytes({ 0x1b, '[', 'M', 0x20, 0x7f, 0x21 }) },
        { "utf8 column 95 is two bytes", clicks_utf8, K::Press, 0, 95, 0, {},
          bytes({ 0x1b, '[', 'M', 0x20, 0xc2, 0x80, 0x21 }) },
        { "utf8 column 223", clicks_utf8, K::Press, 0, 223, 0, {}, bytes({ 0x1b, '[', 'M', 0x20, 0xc4, 0x80, 0x21 }) },
        { "utf8 column 2014", clicks_utf8, K::Press, 0, 2014, 0, {}, bytes({ 0x1b, '[', 'M', 0x20, 0xdf, 0xbf, 0x21 }) },
        { "utf8 column 2015", clicks_utf8, K::Press, 0, 2015, 0, {}, std::nullopt },
        { "vi mode", vi_mode, K::Press, 0, 0, 0, {}, std::nullopt },
        { "no reporting", MouseModeFlags {}, K::WheelUp, 0, 0, 0, {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_mouse_report(c.modes, c.kind, c.button, c.column, c.line, c.mods), c.expected);
    }
}
