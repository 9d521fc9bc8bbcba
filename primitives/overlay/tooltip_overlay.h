// The app-wide tooltip overlay: at most one tooltip at a time. It shows after the trigger's delay (700 ms for the
// application's triggers), switches at once from one trigger to the next while one is up or leaving, goes 300 ms
// (or the presence animation's linger) after the pointer left, and closes by itself when its element is no longer
// drawn under the pointer. It serves as the UI framework's tooltip layer.
#pragma once

#include "primitives/overlay/presence.h"
#include "ui/entity.h"
#include "ui/task.h"
#include "ui/tooltip.h"

#include <optional>

namespace vh::ui {
template<typename T>
class Context;
}

namespace vh::primitives {

inline constexpr ui::Duration tooltip_min_hide_delay = std::chrono::milliseconds(300);

class TooltipOverlay {
public:
    explicit TooltipOverlay(std::optional<PresenceAnimation> wrapper = std::nullopt) : wrapper(std::move(wrapper)) {}

    // Creates the overlay, keeps it strongly in `TooltipOverlayGlobal` and makes it the framework's tooltip layer.
    static ui::Entity<TooltipOverlay> install(ui::App& app, std::optional<PresenceAnimation> wrapper);

    void hover_start(ui::TooltipRequest request, ui::Context<TooltipOverlay>& cx);
    void show(ui::TooltipRequest request, ui::Context<TooltipOverlay>& cx);
    void hover_end(ui::Context<TooltipOverlay>& cx);
    void hide(ui::Context<TooltipOverlay>& cx);
    void confirm_hover(ui::Bounds bounds, ui::Point pointer);
    // Two frames after a render: closes a tooltip whose element was not drawn under the pointer meanwhile.
    void check_liveness(uint64_t remembered_heartbeat, ui::Context<TooltipOverlay>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<TooltipOverlay>& cx);

    std::optional<ui::TooltipRequest> current;
    ui::Task<void> show_task;
    ui::Task<void> hide_task;
    LingerCell linger { std::make_shared<ui::Duration>(ui::Duration::zero()) };
    uint64_t hover_count { 0 };
    uint64_t heartbeat { 0 };
    uint64_t generation { 0 };
    std::optional<PresenceAnimation> wrapper;
    std::optional<ui::Bounds> anchor;
    bool refresh_scheduled { false };
    bool closing { false };
    bool grace { false };

private:
    void start_closing(ui::Context<TooltipOverlay>& cx);
};

// Holds the overlay strongly: the set-up step drops the handle install returns.
struct TooltipOverlayGlobal {
    ui::Entity<TooltipOverlay> overlay;
};

} // namespace vh::primitives
