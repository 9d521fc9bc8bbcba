// Small controls of the application's kit: the copy button (writes a text to the clipboard and reads "Copied" for
// 2 seconds; sensitive texts go through the privacy state's clearing), the pill badge, the animated on/off toggle
// and a host's icon (its operating system's logo, else a "server" glyph on a tinted tile).
#pragma once

#include "app/theme/theme.h"
#include "ui/div.h"
#include "ui/task.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vh::app {

inline constexpr ui::Duration copied_label_duration = std::chrono::seconds(2);

struct CopyButtonState {
    ui::Task<void> reset_task;
    bool copied { false };
};

struct CopyButton {
    ui::ElementId id;
    std::string text;
    std::optional<std::string> tooltip;
    bool sensitive { false };

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

enum class BadgeVariant : uint8_t { Neutral = 0, Green = 1, Yellow = 2, Red = 3, Blue = 4 };

struct Badge {
    ui::StyleRefinement style;
    std::vector<ui::AnyElement> children;
    BadgeVariant variant { BadgeVariant::Neutral };

    Badge&& child(ui::AnyElement c) &&
    {
        children.push_back(std::move(c));
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};
// The text and fill colours of a variant byte (4 and above: blue).
std::pair<Rgba, Rgba> badge_colours(uint8_t variant, const ThemeColors& colours);

using ToggleCallback = std::function<void(bool value, ui::Window&, ui::App&)>;

struct Toggle {
    ui::ElementId id;
    ToggleCallback on_toggle;
    bool checked { false };

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};
inline constexpr ui::Duration toggle_duration = std::chrono::milliseconds(140);
// The knob's left edge inside the track for a progress 0 (off) to 1 (on).
inline float toggle_knob_left(float p) { return 2 + 18 * p; }

enum class HostIconSize : uint8_t { Medium = 0, Large = 1, Small = 2 };

struct HostIcon {
    std::optional<std::string> icon;
    std::optional<Rgba> color;
    HostIconSize size { HostIconSize::Medium };

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};
// The icon a host shows: its "os/…" name, else "server".
std::string host_icon_name(const std::optional<std::string>& icon);

} // namespace vh::app
