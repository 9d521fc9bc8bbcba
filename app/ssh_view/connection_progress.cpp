#include "app/ssh_view/connection_progress.h"

#include "app/ssh/os_release.h"

#include <algorithm>
#include <cctype>

namespace vh::app {

namespace {

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int64_t whole_ms(ui::Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

} // namespace

uint8_t ssh_connect_step(const SshConnectionState& state, bool enabled)
{
    const uint8_t companion = enabled ? 3 : 2;
    return std::visit(
        [&](const auto& s) -> uint8_t {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ssh_state::Connecting> || std::is_same_v<S, ssh_state::HostMetadataDetected>)
                return 0;
            else if constexpr (std::is_same_v<S, ssh_state::HostKeyPrompt>)
                return 1;
            else if constexpr (std::is_same_v<S, ssh_state::Authenticated>)
                return 2;
            else if constexpr (std::is_same_v<S, ssh_state::Connected>)
                return enabled ? 4 : 3;
            else if constexpr (std::is_same_v<S, ssh_state::Failed>) {
                std::string text = lower_ascii(s.text);
                if (text.find("auth") != std::string::npos || text.find("passphrase") != std::string::npos)
                    return 2;
                if (text.find("host key") != std::string::npos || text.find("fingerprint") != std::string::npos)
                    return 1;
                return 0;
            } else
                return companion;
        },
        state);
}

const std::vector<ConnectStep>& connect_steps(bool enabled)
{
    static const std::vector<ConnectStep> four {
        { "Connecting", "Establishing secure connection", "server" },
        { "Host Verification", "Verifying server identity", "shield-keyhole" },
        { "Authentication", "Validating credentials", "shield-key" },
        { "Session Ready", "Connection established", "square-terminal" },
    };
    static const std::vector<ConnectStep> five {
        four[0], four[1], four[2], { "Shell Companion", "Preparing remote autocomplete", "plug-3-sparkle" }, four[3],
    };
    return enabled ? five : four;
}

std::optional<std::string_view> companion_status_text(std::optional<uint8_t> status)
{
    static constexpr std::array<std::string_view, 6> texts {
        "Checking remote autocomplete support", "Waiting for install decision",
        "Installing remote autocomplete support", "Updating remote autocomplete support",
        "Remote autocomplete ready",           "Remote autocomplete unavailable",
    };
    if (!status || *status >= texts.size())
        return std::nullopt;
    return texts[*status];
}

ConnectStepLook connect_step_look(uint8_t i, const StepLookInputs& in)
{
    if (in.remote_autocomplete_enabled && i == companion_step_index && in.autocomplete_status == 5)
        return ConnectStepLook::Unavailable;
    if (i < in.displayed)
        return ConnectStepLook::Complete;
    if (i > in.displayed)
        return ConnectStepLook::Upcoming;
    if (i == in.target && in.failed)
        return ConnectStepLook::StepFailed;
    if (i == in.last && in.settled)
        return ConnectStepLook::Complete;
    if (i > in.target)
        return ConnectStepLook::Upcoming;
    return ConnectStepLook::Active;
}

ProgressEffects ConnectionProgress::apply(SshConnectionState update, ui::Instant now)
{
    ProgressEffects effects;
    uint8_t step = ssh_connect_step(update, remote_autocomplete_enabled);
    if (step != connect_step) {
        step_animation_from = std::min(step, connect_step);
        connect_step = step;
        state_changed_at = now;
    }
    std::optional<uint8_t> status;
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ssh_state::CompanionInstallOffer>
                          || std::is_same_v<S, ssh_state::CompanionInstallFailed>
                          || std::is_same_v<S, ssh_state::CompanionUpdateFailed>) {
                status = 1;
                effects.open_companion_prompt = true;
            } else if constexpr (std::is_same_v<S, ssh_state::AutocompleteChecking>)
                status = 0;
            else if constexpr (std::is_same_v<S, ssh_state::AutocompleteInstalling>)
                status = 2;
            else if constexpr (std::is_same_v<S, ssh_state::AutocompleteUpdating>)
                status = 3;
            else if constexpr (std::is_same_v<S, ssh_state::AutocompleteReady>)
                status = 4;
            else if constexpr (std::is_same_v<S, ssh_state::AutocompleteUnavailable>)
                status = 5;
            else if constexpr (std::is_same_v<S, ssh_state::HostKeyPrompt>)
                effects.open_host_key_prompt = true;
        },
        update);
    connection_state = std::move(update);
    if (connected()) {
        connected_at = now;
        if (stream_closed) {
            set_connection_closed(now);
            effects.closed = true;
        }
    }
    if (status)
        autocomplete_status = status;
    return effects;
}

void ConnectionProgress::set_connection_closed(ui::Instant now)
{
    connection_state = ssh_state::Failed { std::string(connection_closed_text) };
    connected_at.reset();
    connect_step = ssh_connect_step(connection_state, remote_autocomplete_enabled);
    step_animation_from = connect_step;
    state_changed_at = now;
}

bool ConnectionProgress::on_stream_closed(ui::Instant now)
{
    stream_closed = true;
    if (!connected())
        return false;
    set_connection_closed(now);
    return true;
}

DisplayedStep ConnectionProgress::displayed_step(ui::Instant now) const
{
    int64_t elapsed = std::max<int64_t>(0, whole_ms(now - state_changed_at));
    bool recently_connected = connected() && connected_at && whole_ms(now - *connected_at) < whole_ms(settle_delay);
    int64_t visual = std::min(step_animation_from, connect_step) + elapsed / whole_ms(step_pace);
    uint8_t shown = static_cast<uint8_t>(std::min<int64_t>(connect_step, visual));
    return { shown, recently_connected || visual < connect_step, connect_step };
}

bool ConnectionProgress::connection_settled(ui::Instant now) const
{
    return connected() && connected_at && whole_ms(now - *connected_at) > 199;
}

float ConnectionProgress::overlay_target(ui::Instant now) const
{
    return connected() && connected_at && now - *connected_at > overlay_fade_delay ? 0.0f : 1.0f;
}

StepLookInputs ConnectionProgress::look_inputs(ui::Instant now) const
{
    return { displayed_step(now).step, connect_step, last_step(), failed(), connection_settled(now),
             remote_autocomplete_enabled, autocomplete_status };
}

std::string ConnectionProgress::status_line(ui::Instant now) const
{
    if (auto* f = std::get_if<ssh_state::Failed>(&connection_state))
        return f->text;
    uint8_t shown = displayed_step(now).step;
    if (remote_autocomplete_enabled && shown == companion_step_index) {
        if (auto text = companion_status_text(autocomplete_status))
            return std::string(*text);
    }
    const auto& steps = connect_steps(remote_autocomplete_enabled);
    return std::string(steps[std::min<size_t>(shown, steps.size() - 1)].description);
}

std::optional<std::string> stored_os_name(const std::optional<std::string>& detected)
{
    if (!detected)
        return std::nullopt;
    constexpr size_t limit = 128;
    std::string out;
    size_t chars = 0;
    const std::string& text = *detected;
    for (size_t i = 0; i < text.size() && chars < limit;) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + len > text.size())
            len = 1;
        bool control = (len == 1 && (b < 0x20 || b == 0x7f))
            || (len == 2 && b == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0); // C1 controls
        if (!control) {
            out.append(text, i, len);
            ++chars;
        }
        i += len;
    }
    size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    out.erase(0, first);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::optional<std::string> stored_os_icon(const std::optional<std::string>& detected)
{
    if (!detected)
        return std::nullopt;
    for (uint8_t k = 0; k <= static_cast<uint8_t>(HostOsKind::Unknown); ++k)
        if (auto icon = os_icon_name(static_cast<HostOsKind>(k)); icon && *icon == *detected)
            return std::string(*icon);
    return std::nullopt;
}

} // namespace vh::app
