// Events the engine raises while it is fed, delivered to the listener on the feeding thread.
// Requests for an answer carry a formatter that turns the missing piece into the reply bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "term_engine/cell.h"

namespace vh::term {

enum class ClipboardKind : uint8_t { Clipboard, Selection };

struct TextAreaSize {
    uint16_t rows = 0, columns = 0;
    uint16_t cell_width = 0, cell_height = 0;
};

namespace event {
struct Wakeup {};
struct Exit {};
struct ChildExit { int code = 0; };
struct Title { std::string title; };
struct ResetTitle {};
struct Bell {};
struct CursorBlinkingChange {};
struct MouseCursorDirty {};
struct ClipboardStore { ClipboardKind kind; std::string text; };
struct ClipboardLoad { ClipboardKind kind; std::function<std::string(std::string_view)> format; };
// OSC 4/10/11/12 with "?": index into the colour table (0-255, 256 foreground, 257 background, 258 cursor).
struct ColorRequest { size_t index; std::function<std::string(Rgb)> format; };
struct TextAreaSizeRequest { std::function<std::string(TextAreaSize)> format; };
// Bytes the engine answers with itself (DA, DSR, CPR, DECRQM...); the runtime writes them to the child.
struct PtyWrite { std::string text; };
// An OSC the engine does not handle, split at ';' (parameters are bytes as received).
struct UnhandledOsc { std::vector<std::string> params; bool bell_terminated = false; };
} // namespace event

using Event = std::variant<event::Wakeup, event::Exit, event::ChildExit, event::Title, event::ResetTitle, event::Bell,
                           event::CursorBlinkingChange, event::MouseCursorDirty, event::ClipboardStore,
                           event::ClipboardLoad, event::ColorRequest, event::TextAreaSizeRequest, event::PtyWrite,
                           event::UnhandledOsc>;

using EventListener = std::function<void(Event)>;

} // namespace vh::term
