/*
 * Keeps the list of leftover remote temporaries as a single JSON value in the device's key-value
 * table. The two readers load the whole list under the database lock and copy out the matching
 * entries, one by host id, the other by server identity. Both writers go through change_stranded,
 * which loads the list, lets a callback edit it and stores the result only when the callback
 * reports a change. For the writers, host id, path and server together identify an entry.
 */
#include "app/storage/stranded_temporaries.h"

#include "app/storage/kv.h"

#include <algorithm>

namespace vh::app {

namespace {

// Read, change and write under one hold of the lock, so two sessions reporting at once lose no entry.
template<typename Change>
Result<void> change_stranded(const AppDatabase& database, Change change)
{
    auto db = database.lock();
    auto stored = kv_get_json<StrandedTemporaries>(*db, stranded_temporaries_key);
    // A list that cannot be read ends here, before any write, so a failed load is never replaced
    // by a shorter list.
    if (!stored.has_value())
        return std::move(stored).error();
    StrandedTemporaries list = stored->value_or(StrandedTemporaries {});
    if (!change(list.entries))
        return ok();
    // An emptied list deletes its key; the next load finds no value and starts from an empty list
    // again.
    if (list.entries.empty())
        return kv_delete(*db, stranded_temporaries_key);
    return kv_set_json(*db, stranded_temporaries_key, list);
}

} // namespace

Result<std::vector<StrandedTemporary>> stranded_temporaries_of(const AppDatabase& database, std::string_view host_id)
{
    auto db = database.lock();
    auto stored = kv_get_json<StrandedTemporaries>(*db, stranded_temporaries_key);
    if (!stored.has_value())
        return std::move(stored).error();
    std::vector<StrandedTemporary> found;
    if (*stored) {
        for (const auto& entry : (*stored)->entries)
            if (entry.host_id == host_id)
                found.push_back(entry);
    }
    return found;
}

bool same_server(const StrandedServer& recorded, const StrandedServer& current)
{
    // A record without a key (an older one) proves nothing, and neither does a session without one.
    return !recorded.host_key.empty() && recorded.host_key == current.host_key && recorded.address == current.address
        && recorded.port == current.port && recorded.user == current.user;
}

Result<std::vector<StrandedTemporary>> stranded_temporaries_on(const AppDatabase& database, const StrandedServer& server)
{
    auto db = database.lock();
    auto stored = kv_get_json<StrandedTemporaries>(*db, stranded_temporaries_key);
    if (!stored.has_value())
        return std::move(stored).error();
    std::vector<StrandedTemporary> found;
    if (*stored) {
        // Entries without a server are skipped before the dereference, and same_server refuses
        // those without a host key.
        for (const auto& entry : (*stored)->entries)
            if (entry.server && same_server(*entry.server, server))
                found.push_back(entry);
    }
    return found;
}

Result<void> remember_stranded_temporary(const AppDatabase& database, StrandedTemporary temporary)
{
    return change_stranded(database, [&](std::vector<StrandedTemporary>& entries) {
        // Whole optionals are compared, so two records that both lack a server count as the same
        // here, though same_server would not match them.
        auto same = std::find_if(entries.begin(), entries.end(), [&](const StrandedTemporary& e) {
            return e.host_id == temporary.host_id && e.path == temporary.path && e.server == temporary.server;
        });
        if (same == entries.end()) {
            entries.push_back(std::move(temporary));
            return true;
        }
        // A record that differs only in size or time is replaced in place and keeps its position;
        // an identical one causes no write.
        if (*same == temporary)
            return false;
        *same = std::move(temporary);
        return true;
    });
}

Result<void> forget_stranded_temporary(const AppDatabase& database, const StrandedTemporary& temporary)
{
    return change_stranded(database, [&](std::vector<StrandedTemporary>& entries) {
        // With nothing erased the result is false, and the stored value is not rewritten.
        return std::erase_if(entries, [&](const StrandedTemporary& e) {
                   return e.host_id == temporary.host_id && e.path == temporary.path && e.server == temporary.server;
               })
            > 0;
    });
}

} // namespace vh::app

template struct vh::json::Codec<vh::app::StrandedServer>;
template struct vh::json::Codec<vh::app::StrandedTemporary>;
template struct vh::json::Codec<vh::app::StrandedTemporaries>;
