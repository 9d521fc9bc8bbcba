#include "app/vault/server_events.h"

#include "base/log.h"

namespace vh::app {
namespace {

constexpr std::string_view events_target = "vornhale::services::events";
constexpr std::string_view checkpoint_sql = "SELECT last_pulled_version FROM sync_checkpoints WHERE vault_id = ?1";

} // namespace

Result<ServerEvent> read_sse_event(const SseEvent& event)
{
    if (event.event == "vault_changed") {
        auto changed = json::from_text<VaultChanged>(event.data);
        if (!changed)
            return std::move(changed).error();
        return ServerEvent(std::move(*changed));
    }
    if (event.event == "profile") {
        auto profile = json::from_text<ProfileUpdate>(event.data);
        if (!profile)
            return std::move(profile).error();
        return ServerEvent(std::move(*profile));
    }
    log::debug(events_target, "Ignoring unknown SSE event: {}", event.event);
    return ServerEvent();
}

Result<void> apply_server_event(VaultContext& context, const ServerEvent& event, const ProfileUpdateHandler& on_profile)
{
    if (const auto* changed = std::get_if<VaultChanged>(&event))
        return on_vault_changed(context, *changed);
    if (const auto* profile = std::get_if<ProfileUpdate>(&event); profile && on_profile)
        return on_profile(*profile);
    return ok();
}

Result<void> apply_sse_event(VaultContext& context, const SseEvent& event, const ProfileUpdateHandler& on_profile)
{
    auto read = read_sse_event(event);
    if (!read)
        return std::move(read).error();
    return apply_server_event(context, *read, on_profile);
}

Result<void> on_vault_changed(VaultContext& context, const VaultChanged& changed)
{
    if (!context.vault || context.vault->id != changed.vault_id)
        return ok();
    int64_t checkpoint = -1;
    {
        auto db = context.lock_database();
        auto statement = db->prepare(checkpoint_sql);
        if (!statement)
            return std::move(statement).error();
        auto bound = bind_uuid(*statement, 1, changed.vault_id);
        if (!bound)
            return bound;
        auto row = statement->step();
        if (!row)
            return std::move(row).error();
        if (*row)
            checkpoint = statement->column_int(0);
    }
    if (changed.latest_version <= checkpoint)
        return ok();
    request_vault_sync(context);
    return ok();
}

} // namespace vh::app

// The record codecs that server_events.h declares extern.
template struct vh::json::Codec<vh::app::ProfileUpdate>;
