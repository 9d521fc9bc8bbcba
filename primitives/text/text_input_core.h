// The editing state both text fields embed: text, selection, IME composition, undo and redo with grouping, the
// caret blink, focus flags and the owner's callbacks. Offsets are UTF-8 byte offsets on character boundaries;
// the platform's text input speaks UTF-16, converted here. Nothing here notifies a view: callers do.
#pragma once

#include "primitives/text/cursor_blink.h"
#include "primitives/text/shared_text.h"
#include "primitives/text/text_utils.h"
#include "ui/focus.h"
#include "ui/input_handler.h"
#include "ui/style.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::ui {
class App;
class Dispatcher;
class Platform;
class Window;
} // namespace vh::ui

namespace vh::primitives {

// Only kinds 0 to 2 ever join an earlier undo step.
enum class EditKind : uint8_t { Insert = 0, Backspace = 1, Delete = 2, Replace = 3, Paste = 4, Cut = 5, Newline = 6, SetText = 7 };

struct EditSnapshot {
    std::optional<ByteRange> marked_range;
    SharedText text;
    ByteRange selected_range;
    bool selection_reversed { false };
    bool operator==(const EditSnapshot&) const = default;
};

// Callbacks of the owner, called with the whole text.
using TextCallback = std::function<void(const std::string& text, ui::Window& window, ui::App& app)>;
using ColorHook = std::function<ui::Hsla(ui::App&)>;
using RadiusHook = std::function<float(ui::App&)>;
using StyleHook = std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)>;

// UTF-16 positions of a text through checkpoints every few kilobytes, rebuilt once per text buffer, so the
// platform's many queries after an edit cost a short walk each.
class Utf16Index {
public:
    size_t to_utf16(const SharedText& text, size_t byte) const;
    size_t to_byte(const SharedText& text, size_t utf16) const;

private:
    void rebuild(const SharedText& text) const;
    void extend_to(size_t checkpoint) const;
    static constexpr size_t stride = 4096;
    mutable SharedText m_text;
    mutable std::vector<size_t> m_units; // UTF-16 units before byte k × stride
    mutable bool m_built { false };
};

class TextInputCore {
public:
    // The retained history is bounded: past either limit the oldest steps go.
    static constexpr size_t max_history_steps = 1000;
    static constexpr size_t max_history_bytes = size_t(64) << 20;

    TextInputCore(ui::FocusHandle focus_handle, ui::Dispatcher& clock);
    // Copies and moves are out of line: the implicit ones are large and would be compiled into every file that
    // makes a field.
    TextInputCore(const TextInputCore&);
    TextInputCore(TextInputCore&&);
    TextInputCore& operator=(const TextInputCore&);
    TextInputCore& operator=(TextInputCore&&) noexcept;
    ~TextInputCore();

    // --- state (read by the fields' elements and listeners) ---------------------------------------------------
    ui::StyleRefinement style;
    std::optional<ByteRange> marked_range;
    std::optional<EditSnapshot> last_edit;
    EditKind last_edit_kind { EditKind::Insert };
    std::deque<EditSnapshot> undo_stack;
    std::deque<EditSnapshot> redo_stack;
    CursorBlink blink;
    ui::FocusHandle focus_handle;
    SharedText text;
    std::string placeholder;
    StyleHook style_fn;
    StyleHook focus_style_fn;
    // Over the others, focused or not, while the field's value is refused (`invalid`).
    StyleHook invalid_style_fn;
    ColorHook placeholder_color;
    ColorHook selection_color;
    ColorHook cursor_color;
    RadiusHook selection_corner_radius;
    ByteRange selected_range;
    TextCallback on_change;
    TextCallback on_blur;
    TextCallback on_submit;
    bool focused { false };
    bool invalid { false };
    bool selection_reversed { false };
    bool is_selecting { false };
    bool autofocus { false };
    bool autofocus_applied { false };

    size_t caret() const { return selection_reversed ? selected_range.start : selected_range.end; }
    EditSnapshot snapshot() const { return { marked_range, text, selected_range, selection_reversed }; }
    ui::Instant now() const;
    // Restarts the blink; true when the caret had been hidden (the caller redraws).
    bool restart_blink() { return blink.restart(now()); }

    // --- selection and caret ------------------------------------------------------------------------------------
    void move_to(size_t offset);
    void select_to(size_t offset);
    void move_left();
    void move_right();
    void move_word_left();
    void move_word_right();
    void select_all();
    void select_word_left();
    void select_word_right();
    size_t previous_grapheme_boundary(size_t offset) const;
    size_t next_grapheme_boundary(size_t offset) const;

    // --- editing --------------------------------------------------------------------------------------------------
    bool replace_text_in_range(const EditSnapshot& before, EditKind kind, std::optional<ui::Utf16Range> range,
                               std::string_view new_text);
    bool replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view new_text,
                                        std::optional<ui::Utf16Range> new_selected_range);
    bool undo();
    bool redo();
    void set_text(std::string text);
    std::optional<ByteRange> cut(ui::Platform& platform);
    void copy(ui::Platform& platform);
    bool blur(ui::Window& window, ui::App& app);

    // --- conversions ----------------------------------------------------------------------------------------------
    ui::Utf16Range offset_to_utf16(ByteRange range) const;
    size_t offset_to_utf16(size_t offset) const;
    ByteRange range_from_utf16(ui::Utf16Range range) const;
    ByteRange clamp_range(size_t start, size_t end) const;
    std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted) const;

private:
    void record(const EditSnapshot& before, EditKind kind, bool joins, const EditSnapshot& after);
    void trim_history(std::deque<EditSnapshot>& stack);
    void restore(const EditSnapshot& s);
    bool joins_previous(const EditSnapshot& before, EditKind kind, size_t s, size_t e, std::string_view new_text) const;

    ui::Dispatcher* m_clock;
    Utf16Index m_utf16;
};

} // namespace vh::primitives
