// The application's toast: the request a caller fills in (`AppToast`), its conversion into an entry of the widget
// library's toast stack, and the card the stack draws for it: status icon or spinner, title and message, an
// optional progress bar with its percentage, the caller's action buttons and a close button.
#pragma once

#include "primitives/overlay/toast_layer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

enum class ToastKind : uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

using ToastActions = std::function<ui::AnyElement(const primitives::ToastRenderContext&, ui::Window&, ui::App&)>;
using ToastProgress = std::function<float()>;

struct AppToast {
    std::optional<ui::Duration> duration {}; // none: 5 seconds
    std::optional<std::string> title {};
    std::optional<std::string> message {};
    std::optional<std::string> icon {}; // replaces the kind's icon
    std::optional<primitives::ToastKey> key {}; // none: a fresh key, so the toast never replaces another
    ToastActions actions {};
    ToastProgress progress {};
    bool persistent { false };
    bool loading { false };
    bool animate { true };
    ToastKind kind { ToastKind::Info };
    // Whose toast it is: the account whose work it reports, taken when that work starts (`toast_owner_now`), or
    // `device_toast_owner` for what belongs to the device (update notices). None: the account in front when shown,
    // for a toast that answers the user's own step at once.
    std::optional<std::string> owner {};
};

// The owner of a toast drawn whichever account is in front.
inline const std::string device_toast_owner;
// The account in front now, as a toast owner: taken by work that reports later, when it starts.
std::string toast_owner_now(ui::App& app);

// What the card reads on every render, shared by the stack entry's renders.
struct ToastCardContent {
    ToastActions actions;
    ToastProgress progress;
    std::optional<std::string> message;
    std::optional<std::string> title;
    std::string icon;
    ToastKind kind { ToastKind::Info };
    bool loading { false };
};

inline constexpr ui::Duration default_toast_duration = std::chrono::seconds(5);

std::string_view toast_kind_icon(ToastKind kind);
// The progress as the bar draws it: clamped to 0..1, and 0 for NaN.
float toast_progress_fraction(float value);
// The label's number: the fraction × 100 rounded half away from zero.
int toast_progress_percent(float value);

primitives::ToastOptions toast_content_element(AppToast toast);
ui::AnyElement toast_card(const std::shared_ptr<ToastCardContent>& content, const primitives::ToastRenderContext& cx,
                          ui::Window& window, ui::App& app);
// Shows the toast on the installed toast layer.
primitives::ToastHandle show_app_toast(ui::App& app, AppToast toast, ui::Window* window = nullptr);

} // namespace vh::app
