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
    if (!stored.has_value())
        return std::move(stored).error();
    StrandedTemporaries list = stored->value_or(StrandedTemporaries {});
    if (!change(list.entries))
        return ok();
    if (list.entries.empty())
        return kv_delete(*db, stranded_temporaries_key);
    return kv_set_json(*db, stranded_temporaries_key, list);
}

} // namespace

Result<std::vector<std::string>> stranded_temporaries_of(const AppDatabase& database, std::string_view host_id)
{
    auto db = database.lock();
    auto stored = kv_get_json<StrandedTemporaries>(*db, stranded_temporaries_key);
    if (!stored.has_value())
        return std::move(stored).error();
    std::vector<std::string> paths;
    if (*stored) {
        for (const auto& entry : (*stored)->entries)
            if (entry.host_id == host_id)
                paths.push_back(entry.path);
    }
    return paths;
}

Result<void> remember_stranded_temporary(const AppDatabase& database, std::string_view host_id, std::string_view path)
{
    StrandedTemporary added { std::string(host_id), std::string(path) };
    return change_stranded(database, [&](std::vector<StrandedTemporary>& entries) {
        if (std::find(entries.begin(), entries.end(), added) != entries.end())
            return false;
        entries.push_back(std::move(added));
        return true;
    });
}

Result<void> forget_stranded_temporary(const AppDatabase& database, std::string_view host_id, std::string_view path)
{
    StrandedTemporary gone { std::string(host_id), std::string(path) };
    return change_stranded(database, [&](std::vector<StrandedTemporary>& entries) {
        return std::erase(entries, gone) > 0;
    });
}

} // namespace vh::app

template struct vh::json::Codec<vh::app::StrandedTemporary>;
template struct vh::json::Codec<vh::app::StrandedTemporaries>;
