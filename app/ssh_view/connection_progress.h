// The connection progress of one SSH tab, apart from its drawing: the step each update stands for, the step the
// timeline shows while it catches up (one step per 150 ms), when the last step turns complete and when the overlay
// fades. The SSH view keeps one and feeds it the session's updates on the UI thread.
#pragma once

#include "app/ssh/remote_shell.h"
#include "ui/time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

inline constexpr ui::Duration step_pace = std::chrono::milliseconds(150);
inline constexpr ui::Duration settle_delay = std::chrono::milliseconds(200);
inline constexpr ui::Duration overlay_fade_delay = std::chrono::milliseconds(400);
inline constexpr ui::Duration overlay_fade_duration = std::chrono::milliseconds(200);

inline constexpr std::string_view connection_closed_text = "SSH connection closed.";

// 0 connecting, 1 host verification, 2 authentication, then the companion step (five-step list only) and the
// session-ready step.
uint8_t ssh_connect_step(const SshConnectionState& state, bool remote_autocomplete_enabled);

struct ConnectStep {
    std::string_view title;
    std::string_view description;
    std::string_view icon;
};
const std::vector<ConnectStep>& connect_steps(bool remote_autocomplete_enabled);
inline constexpr uint8_t companion_step_index = 3;

// The companion step's status line for statuses 0 to 5; none for anything else.
std::optional<std::string_view> companion_status_text(std::optional<uint8_t> status);

enum class ConnectStepLook : uint8_t { Complete, Active, Unavailable, StepFailed, Upcoming };

struct StepLookInputs {
    uint8_t displayed = 0; // D
    uint8_t target = 0;    // T, the session's step
    uint8_t last = 3;      // L
    bool failed = false;
    bool settled = false;
    bool remote_autocomplete_enabled = false;
    std::optional<uint8_t> autocomplete_status;
};
ConnectStepLook connect_step_look(uint8_t index, const StepLookInputs& in);

struct DisplayedStep {
    uint8_t step = 0;
    bool animating = false;
    uint8_t connect_step = 0;
};

// What an update asks of the view besides the state change.
struct ProgressEffects {
    bool open_host_key_prompt = false;
    bool open_companion_prompt = false;
    bool closed = false; // Connected arrived after the stream had ended
};

struct ConnectionProgress {
    SshConnectionState connection_state = ssh_state::Connecting {};
    ui::Instant state_changed_at {};
    std::optional<ui::Instant> connected_at;
    uint8_t connect_step = 0;
    uint8_t step_animation_from = 0;
    bool remote_autocomplete_enabled = false;
    bool stream_closed = false;
    std::optional<uint8_t> autocomplete_status;

    ConnectionProgress() = default;
    ConnectionProgress(bool remote_autocomplete, ui::Instant now)
        : state_changed_at(now), remote_autocomplete_enabled(remote_autocomplete)
    {
    }

    // Every update but HostMetadataDetected (which the view handles itself).
    ProgressEffects apply(SshConnectionState update, ui::Instant now);
    void set_connection_closed(ui::Instant now);
    // True when the view is to show the closed state now.
    bool on_stream_closed(ui::Instant now);

    DisplayedStep displayed_step(ui::Instant now) const;
    bool failed() const { return std::holds_alternative<ssh_state::Failed>(connection_state); }
    bool connected() const { return std::holds_alternative<ssh_state::Connected>(connection_state); }
    // 200 ms after connecting the last step turns complete.
    bool connection_settled(ui::Instant now) const;
    // 0 more than 400 ms after connecting, else 1.
    float overlay_target(ui::Instant now) const;
    uint8_t last_step() const { return remote_autocomplete_enabled ? 4 : 3; }
    // The footer's text: the failure, the companion status on the companion step, else the shown step's description.
    std::string status_line(ui::Instant now) const;
    StepLookInputs look_inputs(ui::Instant now) const;
};

// The detected operating-system name as it may be stored: control characters dropped, cut to 128 characters.
// The icon only when it is one of the fixed operating-system icons.
std::optional<std::string> stored_os_name(const std::optional<std::string>& detected);
std::optional<std::string> stored_os_icon(const std::optional<std::string>& detected);

} // namespace vh::app
