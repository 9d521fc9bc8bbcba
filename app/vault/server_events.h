// What the server's event stream means for this device: "vault_changed" asks for a sync when the current vault
// has a newer version than the one pulled; "profile" updates the account's profile; other events are ignored.
#pragma once

#include "app/vault/records.h"
#include "app/vault/vault_context.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vh::app {

struct SseEvent {
    std::string event;
    std::string data; // one JSON document
};

// The data of a "profile" event.
struct ProfileUpdate {
    std::string username;
    std::string avatar_color;
    std::optional<std::string> avatar_url;
};

// Applies a "profile" event to the account store (the accounts code provides it).
using ProfileUpdateHandler = std::function<Result<void>(const ProfileUpdate&)>;

// An event's data as read: nothing for an event name this device does not know.
using ServerEvent = std::variant<std::monostate, VaultChanged, ProfileUpdate>;

// Reads an event's data; parse errors are returned, unknown event names are not errors. The stream reads events on
// its own thread so a large one never holds up the window.
Result<ServerEvent> read_sse_event(const SseEvent& event);

// Applies a read event (on the UI thread); the checkpoint query's and the handler's errors are returned.
Result<void> apply_server_event(VaultContext& context, const ServerEvent& event, const ProfileUpdateHandler& on_profile);

// Both of the above.
Result<void> apply_sse_event(VaultContext& context, const SseEvent& event, const ProfileUpdateHandler& on_profile);

Result<void> on_vault_changed(VaultContext& context, const VaultChanged& changed);

} // namespace vh::app

template<>
struct vh::json::JsonRecord<vh::app::ProfileUpdate> {
    using R = vh::app::ProfileUpdate;
    static constexpr std::string_view name = "ProfileUpdate";
    static constexpr auto fields = std::make_tuple(field("username", &R::username),
                                                   field("avatar_color", &R::avatar_color),
                                                   field("avatar_url", &R::avatar_url));
};

// The codecs of these records are compiled once, in server_events.cpp.
extern template struct vh::json::Codec<vh::app::ProfileUpdate>;
