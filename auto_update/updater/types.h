// The updater's shared records: its configuration, the update a check found, its status and the notices it sends.
// Owned by the AutoUpdater; the check and install tasks work on copies.
#pragma once

#include "auto_update/updater/semver.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vh::ui {
class App;
}

namespace vh::update {

struct UpdateNotice;

struct AutoUpdaterConfig {
    std::string latest_release_url;   // empty: no address configured
    std::string public_key_pem;       // empty: the build carries no key
    std::string build_id;
    std::string app_id;
    std::string spare_text;
    std::string installer_signer;     // the signer the installer's signature must carry
    // PEM file of the certificates trusted to anchor the installer signer's chain (our stand-in for the system's
    // code-signing trust); empty trusts nothing.
    std::string installer_trust_anchor;
    // Folder whose program files the installer replaces, handed to it as VORNHALE_INSTALL_DIR; empty: the running
    // executable's folder.
    std::string install_dir;
    std::string product_name;
    std::string restart_helper_path;  // relative to the running executable's folder
    std::string mock_release_url;
    std::optional<std::string> mock_version;
    bool mock_install = false;
    SemVer current_version;
    std::function<bool(ui::App&)> auto_check_enabled;          // asked before every periodic check
    std::function<void(const UpdateNotice&, ui::App&)> on_notice; // receives every notice
};

struct PendingUpdate {
    std::string version;
    std::string download_url;
    std::string release_url;
    std::string sha256;
    std::string platform_key;
    bool mock = false;
    friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};

namespace status {
struct Idle { friend bool operator==(Idle, Idle) = default; };
struct Checking { bool notify = false; friend bool operator==(const Checking&, const Checking&) = default; };
struct Available { std::string version; friend bool operator==(const Available&, const Available&) = default; };
struct Downloading { std::string version; friend bool operator==(const Downloading&, const Downloading&) = default; };
struct Installing { std::string version; friend bool operator==(const Installing&, const Installing&) = default; };
struct ReadyToRestart { std::string version; friend bool operator==(const ReadyToRestart&, const ReadyToRestart&) = default; };
struct Failed {
    std::string message;
    // The build has no release address or update key: no check can succeed, so no "Update failed" chip offers
    // another; the settings page still shows the message.
    bool build_cannot_check = false;
    friend bool operator==(const Failed&, const Failed&) = default;
};
} // namespace status

using UpdateStatus = std::variant<status::Idle, status::Checking, status::Available, status::Downloading,
                                  status::Installing, status::ReadyToRestart, status::Failed>;

namespace notice {
struct UpdateAvailable { std::string version; friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default; };
struct UpToDate { friend bool operator==(UpToDate, UpToDate) = default; };
struct CheckFailed {
    // Set when the build cannot check at all: what the toast says instead of "Could not reach the update server".
    std::optional<std::string> reason;
    friend bool operator==(const CheckFailed&, const CheckFailed&) = default;
};
struct DownloadFailed { friend bool operator==(DownloadFailed, DownloadFailed) = default; };
struct InstallFailed {
    // Why, as the log and the settings page give it: a retry that fails the same way says the same.
    std::string reason;
    friend bool operator==(const InstallFailed&, const InstallFailed&) = default;
};
struct Installed {
    std::string version;
    std::optional<std::string> release_url;
    friend bool operator==(const Installed&, const Installed&) = default;
};
struct InstallStarted { friend bool operator==(InstallStarted, InstallStarted) = default; };
} // namespace notice

struct UpdateNotice {
    std::variant<notice::UpdateAvailable, notice::UpToDate, notice::CheckFailed, notice::DownloadFailed,
                 notice::InstallFailed, notice::Installed, notice::InstallStarted>
        value;
    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

enum class UpdateAction : uint8_t { None = 0, Check = 1, Install = 2, Restart = 3, CheckOrInstall = 4 };

// Every code above 3 is CheckOrInstall.
constexpr UpdateAction update_action_from_code(uint8_t code)
{
    return code <= 3 ? static_cast<UpdateAction>(code) : UpdateAction::CheckOrInstall;
}

// "linux-x86_64", "linux-aarch64": the operating system and architecture joined by "-".
std::string_view platform_key();

} // namespace vh::update
