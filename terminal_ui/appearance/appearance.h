// The terminal view's default look (font, padding, line height, cursor blink, the 24-colour palette) and the
// eight actions a terminal view answers in the "Terminal" key context. Registration of the actions with the
// UI framework and the view-side callbacks (context menu builder) belong to the view.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vh::term_ui {

struct Rgba {
    float r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Palette order: 16 ANSI colours, foreground, background, cursor, selection, snippet placeholder, active
// snippet placeholder, find match, current find match.
using TerminalPalette = std::array<Rgba, 24>;

struct FontSize {
    enum class Unit : uint8_t { Pixels, Rems };
    float value;
    Unit unit;
    friend bool operator==(const FontSize&, const FontSize&) = default;
};

struct FontDescription {
    std::string family;
    std::vector<std::string> features;
    // One process-wide list shared by every view (see terminal_font_fallbacks).
    std::shared_ptr<const std::vector<std::string>> fallbacks;
    uint16_t weight = 400;
    bool italic = false;
};

struct Padding {
    uint16_t top, right, bottom, left;
    friend bool operator==(const Padding&, const Padding&) = default;
};

struct TerminalAppearance {
    FontSize font_size { 14, FontSize::Unit::Pixels };
    FontDescription font;
    Padding padding { 8, 8, 8, 8 };
    std::function<float()> highlight_radius_provider; // asked on each render; none by default
    // The embedder's live look, asked on each render when set, so a settings change reaches open terminals: the
    // font (no fallbacks given: the current ones stay), its size, and bold as bright.
    std::function<FontDescription()> font_provider;
    std::function<FontSize()> font_size_provider;
    std::function<uint8_t()> style_revision_provider; // bold as bright, 0 or 1
    // The embedder's live palette (a theme or appearance change), asked on each render when set.
    std::function<TerminalPalette()> palette_provider;
    TerminalPalette palette {};
    // The scrollbar thumb at rest, hovered and dragged, asked on each render when set; else white at 18, 30 and 42 %.
    std::function<std::array<Rgba, 3>()> scrollbar_colors_provider;
    float line_height_factor = 1.2f; // a 14-pixel font gives 16.8-pixel lines
    uint16_t default_columns = 80;   // grid size before the first layout
    uint16_t default_rows = 24;
    bool cursor_blink_enabled = true;
    bool bold_as_bright = false;

    static TerminalAppearance default_appearance();
};

// Created on first use, never changed.
std::shared_ptr<const std::vector<std::string>> terminal_font_fallbacks();

TerminalPalette default_terminal_palette();

namespace terminal_action {
struct Copy {
    static constexpr std::string_view name = "terminal_ui_terminal::Copy";
    friend bool operator==(Copy, Copy) = default;
};
struct Paste {
    static constexpr std::string_view name = "terminal_ui_terminal::Paste";
    friend bool operator==(Paste, Paste) = default;
};
struct SelectAll {
    static constexpr std::string_view name = "terminal_ui_terminal::SelectAll";
    friend bool operator==(SelectAll, SelectAll) = default;
};
struct Clear {
    static constexpr std::string_view name = "terminal_ui_terminal::Clear";
    friend bool operator==(Clear, Clear) = default;
};
struct OpenFind {
    static constexpr std::string_view name = "terminal_ui_terminal::OpenFind";
    friend bool operator==(OpenFind, OpenFind) = default;
};
struct CloseFind {
    static constexpr std::string_view name = "terminal_ui_terminal::CloseFind";
    friend bool operator==(CloseFind, CloseFind) = default;
};
struct FindNext {
    static constexpr std::string_view name = "terminal_ui_terminal::FindNext";
    friend bool operator==(FindNext, FindNext) = default;
};
struct FindPrevious {
    static constexpr std::string_view name = "terminal_ui_terminal::FindPrevious";
    friend bool operator==(FindPrevious, FindPrevious) = default;
};
} // namespace terminal_action

// Two actions are equal when they are of the same action type.
using TerminalAction = std::variant<terminal_action::Copy, terminal_action::Paste, terminal_action::SelectAll,
                                    terminal_action::Clear, terminal_action::OpenFind, terminal_action::CloseFind,
                                    terminal_action::FindNext, terminal_action::FindPrevious>;

std::string_view action_name(const TerminalAction& action);
// Builds an action from its registered name; any argument value of a key binding is accepted and ignored.
std::optional<TerminalAction> terminal_action_from_name(std::string_view name);
std::vector<std::string_view> terminal_action_names();

} // namespace vh::term_ui
