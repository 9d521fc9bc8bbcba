/*
 * Gathers the updater's configuration from build-time macros, the caller's inputs and environment
 * variables, and turns the updater's notices into the contents of toasts. The two halves meet only
 * in the types they share, and neither keeps state between calls. Environment values pass a strict
 * UTF-8 test before they get into the configuration.
 */
#include "auto_update/updater/config.h"

#include <fmt/format.h>

#include <cstdlib>

#ifndef VH_UPDATE_PUBLIC_KEY_PEM
#define VH_UPDATE_PUBLIC_KEY_PEM ""
#endif
#ifndef VH_UPDATE_INSTALLER_SIGNER
#define VH_UPDATE_INSTALLER_SIGNER ""
#endif
#ifndef VH_UPDATE_TRUST_ANCHOR
#define VH_UPDATE_TRUST_ANCHOR ""
#endif

namespace vh::update {
namespace {

// Decodes each sequence instead of only looking at its shape, so overlong forms, surrogates and
// values above 0x10ffff are refused as well. Empty text is valid.
bool valid_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length: 0xe2 >> 4 is 0xe, so three bytes. A
        // continuation byte in first place gives 0 and is refused.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        // The mask keeps the payload bits of the first byte. For e2 82 ac it is 0x7f >> 3 = 0x0f,
        // leaving 2; the loop adds six bits per byte and arrives at 0x20ac.
        uint32_t cp = len == 1 ? b : b & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        // The smallest value that needs each length, indexed by length. The bytes c0 af decode to
        // 0x2f, which is below 0x80 and therefore refused as overlong.
        static constexpr uint32_t min_for_len[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (cp < min_for_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

} // namespace

EnvironmentReader process_environment()
{
    return { [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An unset variable and one with invalid text look the same to the caller; a variable set
        // to nothing gives an empty string.
        if (!value || !valid_utf8(value))
            return std::nullopt;
        return std::string(value);
    } };
}

AutoUpdaterConfig make_updater_config(ConfigInputs inputs, const EnvironmentReader& env)
{
    AutoUpdaterConfig config;
    // Joined as it stands, so `api_base` should come without a slash at its end.
    config.latest_release_url = inputs.api_base + "/releases/latest";
    config.public_key_pem = VH_UPDATE_PUBLIC_KEY_PEM; // line ends stored escaped; the updater restores them
    auto version = SemVer::parse(inputs.running_version);
    // A version that cannot be parsed becomes a default SemVer instead of an error, so the
    // configuration is always produced.
    config.current_version = version ? *version : SemVer {};
    config.build_id = "669-1";
    config.app_id = "com.quillmoor.vornhale";
    config.installer_signer = VH_UPDATE_INSTALLER_SIGNER;
    config.installer_trust_anchor = VH_UPDATE_TRUST_ANCHOR;
    config.product_name = "vornhale";
    // Relative to the folder of the running program; record_install_outcome joins the two.
    config.restart_helper_path = "tools/auto_update_helper";
    config.mock_version = env.get("VORNHALE_MOCK_UPDATE");
    config.mock_release_url = env.get("VORNHALE_MOCK_RELEASE_URL").value_or("");
    // Only the presence counts: VORNHALE_MOCK_INSTALL=0 switches it on as well.
    config.mock_install = env.get("VORNHALE_MOCK_INSTALL").has_value();
    config.auto_check_enabled = std::move(inputs.auto_check_enabled);
    config.on_notice = std::move(inputs.on_notice);
    return config;
}

// The notice's type picks the branch at compile time. Types without one, such as InstallStarted,
// end in the last branch and show no toast, so a new notice type stays silent until it gets its
// own.
std::optional<UpdateToast> toast_for_notice(const UpdateNotice& n)
{
    return std::visit(
        [](const auto& v) -> std::optional<UpdateToast> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, notice::UpdateAvailable>)
                return UpdateToast { ToastKind::Information, "Update available",
                                     fmt::format("Version {} is ready in Settings or the title bar", v.version), {}, {} };
            else if constexpr (std::is_same_v<T, notice::UpToDate>)
                return UpdateToast { ToastKind::Information, "You're up to date", "No new updates available", {}, {} };
            else if constexpr (std::is_same_v<T, notice::CheckFailed>) {
                // No retry can help a build that cannot check.
                if (v.reason)
                    return UpdateToast { ToastKind::Error, "Update check failed", *v.reason, {}, {} };
                // Without a reason the build was able to check, so trying again may help and the
                // button is offered.
                return UpdateToast { ToastKind::Error, "Update check failed", "Could not reach the update server",
                                     { ToastButton::Retry }, {} };
            }
            else if constexpr (std::is_same_v<T, notice::DownloadFailed>)
                return UpdateToast { ToastKind::Error, "Update download failed", "Could not download the update",
                                     { ToastButton::Retry }, {} };
            else if constexpr (std::is_same_v<T, notice::InstallFailed>) {
                // The reason is the installer's own (a refused signer, a build that cannot install), never a secret.
                std::string message = "Could not install the update";
                // With the reason "disk full" the text reads "Could not install the update: disk
                // full"; an empty reason adds no stray colon.
                if (!v.reason.empty())
                    message += ": " + v.reason;
                return UpdateToast { ToastKind::Error, "Update install failed", std::move(message),
                                     { ToastButton::Retry }, {} };
            }
            else if constexpr (std::is_same_v<T, notice::Installed>) {
                UpdateToast toast { ToastKind::Success, fmt::format("Updated to version: {}", v.version), std::nullopt,
                                    { ToastButton::Restart }, v.release_url };
                // The notes button appears only when there is an address to open, and after
                // Restart.
                if (v.release_url)
                    toast.buttons.push_back(ToastButton::ViewNotes);
                return toast;
            } else
                return std::nullopt;
        },
        n.value);
}

std::string_view toast_button_text(ToastButton button)
{
    switch (button) {
    case ToastButton::Retry: return "Retry";
    case ToastButton::Restart: return "Restart";
    case ToastButton::ViewNotes: return "View Notes";
    }
    // A value without a label above gets empty text.
    return {};
}

} // namespace vh::update
