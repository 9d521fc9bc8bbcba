// The application's side of the updater: the configuration it builds at start-up (build settings, fixed texts and
// the three test switches of the environment) and the toast each notice becomes.
#pragma once

#include "auto_update/updater/types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::update {

inline constexpr std::string_view toast_id = "auto-update";

struct EnvironmentReader {
    // The value of a variable, or nothing when it is absent or not valid UTF-8.
    std::function<std::optional<std::string>(const char*)> get;
};
EnvironmentReader process_environment();

struct ConfigInputs {
    std::string api_base;        // the account API's base address, no trailing slash
    std::string running_version = "0.1.3";
    std::function<bool(ui::App&)> auto_check_enabled {};
    std::function<void(const UpdateNotice&, ui::App&)> on_notice {};
};

AutoUpdaterConfig make_updater_config(ConfigInputs inputs, const EnvironmentReader& env);

enum class ToastKind : uint8_t { Information, Error, Success };
enum class ToastButton : uint8_t { Retry, Restart, ViewNotes };

struct UpdateToast {
    ToastKind kind = ToastKind::Information;
    std::string title;
    std::optional<std::string> message;
    std::vector<ToastButton> buttons;
    std::optional<std::string> notes_url; // opened by "View Notes"
    friend bool operator==(const UpdateToast&, const UpdateToast&) = default;
};

// The toast a notice shows; none for InstallStarted, which dismisses the "auto-update" toast instead.
std::optional<UpdateToast> toast_for_notice(const UpdateNotice& notice);

std::string_view toast_button_text(ToastButton button);

} // namespace vh::update
