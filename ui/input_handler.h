// The platform text-input protocol (IME): the focused text element registers an InputHandler in each paint; the
// window turns composition events into replace / replace-and-mark calls. Ranges are in UTF-16 code units.
#pragma once

#include "ui/geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace vh::ui {

class App;
class Window;

struct Utf16Range {
    size_t start { 0 };
    size_t end { 0 };
    bool operator==(const Utf16Range&) const = default;
};

struct TextSelection {
    Utf16Range range;
    bool reversed { false };
};

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<TextSelection> selected_text_range(Window& window, App& app) = 0;
    virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
    // The text of `range`; `adjusted` receives the range actually returned.
    virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range* adjusted, Window& window, App& app) = 0;
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& window, App& app) = 0;
    // `selection` is relative to the new text.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                std::optional<Utf16Range> selection, Window& window, App& app) = 0;
    virtual void unmark_text(Window& window, App& app) = 0;
    virtual std::optional<Bounds> bounds_for_range(Utf16Range range, Window& window, App& app) = 0;
    virtual std::optional<size_t> character_index_for_point(Point, Window&, App&) { return std::nullopt; }
    virtual bool accepts_text_input(Window&, App&) { return true; }
    // Masked fields ask the input method not to learn or predict (password entry).
    virtual bool is_masked() const { return false; }
};

// One composition step from the input method.
struct ImeEvent {
    std::string commit;                      // text to insert for good
    std::string preedit;                     // text being composed
    std::optional<size_t> preedit_cursor;    // UTF-16 cursor inside the preedit
    std::optional<Utf16Range> replacement;   // a range the commit replaces (relative to the selection start)
};

} // namespace vh::ui
