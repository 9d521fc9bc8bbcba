/*
 * Decides whether a mouse event is due under the current modes and encodes it in the SGR or the
 * classic form. The mode checks come first, then the button code and modifier bits are computed
 * once for both forms. SGR wins when both coordinate modes are set.
 */
#include "terminal_ui/input/mouse.h"

#include <fmt/format.h>

namespace vh::term_ui {

namespace {

// The classic form carries each coordinate as one byte (value + 33), or as up to two UTF-8 bytes in mode 1005.
constexpr uint32_t classic_limit = 223;
// The last cell accepted is 2014, and 2014 + 33 = 2047 is the largest value two UTF-8 bytes can
// hold.
constexpr uint32_t utf8_limit = 2015;

// The caller has checked the limit, so the value fits. In UTF-8 mode cell 94 gives 127 as one byte
// and cell 95 gives 128 as C2 80.
void put_coordinate(std::string& out, uint32_t value, bool utf8)
{
    uint32_t v = value + 33;
    if (!utf8 || v <= 127) {
        out += static_cast<char>(v);
        return;
    }
    out += static_cast<char>(0xC0 + (v >> 6));
    out += static_cast<char>(0x80 + (v & 0x3F));
}

} // namespace

std::optional<std::string> encode_mouse_report(const MouseModeFlags& modes, MouseReportKind kind, uint8_t button,
                                               uint32_t column, uint32_t line, MouseReportModifiers modifiers)
{
    if (!modes.reporting_active)
        return std::nullopt;
    // Motion reporting includes drags, so either mode lets them through.
    if (kind == MouseReportKind::Drag && !modes.report_drag && !modes.report_motion)
        return std::nullopt;
    if (kind == MouseReportKind::Move && !modes.report_motion)
        return std::nullopt;

    uint32_t code = 0;
    switch (kind) {
    case MouseReportKind::Press:
    case MouseReportKind::Release: code = button; break;
    case MouseReportKind::Drag: code = button + 32u; break;
    case MouseReportKind::Move: code = 35; break;
    case MouseReportKind::WheelUp: code = 64; break;
    case MouseReportKind::WheelDown: code = 65; break;
    case MouseReportKind::WheelLeft: code = 66; break;
    case MouseReportKind::WheelRight: code = 67; break;
    }
    uint32_t mods = (modifiers.shift ? 4u : 0u) + (modifiers.alt ? 8u : 0u) + (modifiers.control ? 16u : 0u);

    // Coordinates are widened before adding one, so the largest column does not wrap to 0. The
    // final letter marks a release, which lets the button code stay.
    if (modes.sgr)
        return fmt::format("\x1b[<{};{};{}{}", code + mods, uint64_t(column) + 1, uint64_t(line) + 1,
                           kind == MouseReportKind::Release ? 'm' : 'M');

    uint32_t limit = modes.utf8 ? utf8_limit : classic_limit;
    if (column >= limit || line >= limit)
        return std::nullopt;
    // The classic release cannot name its button: it is reported as button 3.
    uint32_t cb = 32 + mods + (kind == MouseReportKind::Release ? 3 : code);
    std::string out = "\x1b[M";
    out += static_cast<char>(cb);
    put_coordinate(out, column, modes.utf8);
    put_coordinate(out, line, modes.utf8);
    return out;
}

} // namespace vh::term_ui
