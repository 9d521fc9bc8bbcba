// Long-lived notices raised by work that holds no window context (SFTP transfers, the updater) carry a fixed key,
// so the same work can take them down again.
#pragma once

#include <cstdint>
#include <string_view>

namespace vh::ui {
class App;
class Window;
}

namespace vh::app {

inline constexpr std::string_view sftp_transfer_toast_key = "sftp-transfer";
inline constexpr std::string_view auto_update_toast_key = "auto-update";

// Starts the exit of the first toast with this key, unless it is already leaving; nothing without a toast layer
// or such a toast.
void dismiss_keyed_toast(ui::Window& window, std::string_view key, ui::App& app);
// The same from a window's id: nothing once that window is closed.
void toast_op_in_window(ui::App& app, uint64_t window_id, std::string_view key);

} // namespace vh::app
