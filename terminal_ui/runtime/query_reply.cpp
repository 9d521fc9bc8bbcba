/*
 * Turns a query raised by the terminal engine into the text to send back. engine_event_reply finds
 * which kind of request the event holds, fetches the missing value and hands it to the request's
 * own formatter. Colour requests go through query_color, which falls back from the engine's table
 * to the configured or computed palette. An event that needs no answer, or a value that cannot be
 * found, gives nullopt.
 */
#include "terminal_ui/runtime/query_reply.h"

#include <cmath>

namespace vh::term_ui {

namespace {

uint16_t whole_cell_pixels(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 and never
    // reaches the cast.
    if (!(value > 0))
        return 0;
    // The limit is tested before the cast because converting an out-of-range float to an integer
    // is undefined. 9.8 gives 9 and 70000 gives 65535.
    return value >= 65535.0f ? 65535 : uint16_t(std::trunc(value));
}

// Levels run 0, 95, 135, 175, 215, 255: the first step is larger than the rest, so zero has its
// own case. v must not exceed 5, or the result no longer fits a byte.
uint8_t cube_level(size_t v) { return v == 0 ? 0 : uint8_t(55 + 40 * v); }

} // namespace

std::optional<term::Rgb> query_color(const TerminalColorConfig& colors, const EngineColorTable& table, size_t index)
{
    if (index < table.size() && table[index])
        return table[index];
    if (index < 16)
        return colors.ansi_colors[index];
    if (index < 232) {
        // Index 110 gives n = 94, whose base-6 digits are 2, 3, 4, so the colour is 135, 175, 215.
        size_t n = index - 16;
        return term::Rgb { cube_level(n / 36), cube_level((n / 6) % 6), cube_level(n % 6) };
    }
    if (index < 256) {
        // Runs from 8 at index 232 to 238 at index 255, so the ramp holds neither pure black nor
        // pure white.
        uint8_t grey = uint8_t(8 + 10 * (index - 232));
        return term::Rgb { grey, grey, grey };
    }
    switch (index) {
    case 256:
    case 267:
    case 268: return colors.foreground;
    case 257: return colors.background;
    case 258: return std::nullopt; // the configured cursor colour is not reported
    default: break;
    }
    if (index >= 259 && index <= 266)
        return colors.ansi_colors[index - 259];
    return std::nullopt;
}

std::optional<std::string> engine_event_reply(const term::Event& event, TerminalSize size,
                                              const EngineColorTable& table, const TerminalColorConfig& colors,
                                              const ClipboardReader& clipboard)
{
    if (auto* request = std::get_if<term::event::ColorRequest>(&event)) {
        auto color = query_color(colors, table, request->index);
        if (!color || !request->format)
            return std::nullopt;
        return request->format(*color);
    }
    if (auto* request = std::get_if<term::event::TextAreaSizeRequest>(&event)) {
        if (!request->format)
            return std::nullopt;
        return request->format(term::TextAreaSize { .rows = size.rows, .columns = size.columns,
                                                    .cell_width = whole_cell_pixels(size.cell_width),
                                                    .cell_height = whole_cell_pixels(size.cell_height) });
    }
    if (auto* load = std::get_if<term::event::ClipboardLoad>(&event)) {
        if (!clipboard || !load->format)
            return std::nullopt;
        auto text = clipboard(load->kind);
        if (!text || text->empty())
            return std::nullopt;
        return load->format(*text);
    }
    if (auto* write = std::get_if<term::event::PtyWrite>(&event))
        return write->text;
    return std::nullopt;
}

} // namespace vh::term_ui
