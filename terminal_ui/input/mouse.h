// Mouse reports for programs that asked for them (xterm modes 1000/1002/1003 with the classic, UTF-8 (1005) or
// SGR (1006) coordinate forms). Pure: the view reads the modes under the terminal lock and writes the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vh::term_ui {

struct MouseModeFlags {
    bool reporting_active { false }; // any reporting mode on and the engine's vi mode off
    bool report_clicks { false };    // 1000
    bool report_drag { false };      // 1002
    bool report_motion { false };    // 1003
    bool sgr { false };              // 1006
    bool utf8 { false };             // 1005
};

enum class MouseReportKind : uint8_t { Press, Release, Drag, Move, WheelUp, WheelDown, WheelLeft, WheelRight };

struct MouseReportModifiers {
    bool shift { false };
    bool alt { false };
    bool control { false };
};

// `button`: 0 left, 1 middle, 2 right. Column and line are zero-based cells. Nothing when no report is due.
std::optional<std::string> encode_mouse_report(const MouseModeFlags& modes, MouseReportKind kind, uint8_t button,
                                               uint32_t column, uint32_t line, MouseReportModifiers modifiers);

} // namespace vh::term_ui
