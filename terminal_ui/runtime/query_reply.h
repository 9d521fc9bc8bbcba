// Replies to the questions programs ask the terminal (colours, text-area size, clipboard, and the reports the
// engine formats itself). The engine raises a request with a formatter; the view supplies the missing piece
// here and writes the reply through the back end.
#pragma once

#include "term_engine/event.h"
#include "term_engine/terminal.h"
#include "terminal_ui/runtime/runtime.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace vh::term_ui {

using EngineColorTable = std::array<std::optional<term::Rgb>, term::color_table_size>;

// The colour a query reports: the engine's entry when a program (or the theme) set it, else the default.
std::optional<term::Rgb> query_color(const TerminalColorConfig& colors, const EngineColorTable& table, size_t index);

// Reads the clipboard text for an OSC 52 query (the UI's clipboard; absent or empty gives no reply).
using ClipboardReader = std::function<std::optional<std::string>(term::ClipboardKind)>;

// The reply text for an engine event, or nothing. For colour requests the caller holds the terminal lock.
std::optional<std::string> engine_event_reply(const term::Event& event, TerminalSize size,
                                              const EngineColorTable& table, const TerminalColorConfig& colors,
                                              const ClipboardReader& clipboard);

} // namespace vh::term_ui
