// Hidden temporaries (".NAME.xxxxxx.part") that a broken upload or save left on a host because the session could
// not remove them, remembered on this device per host until a later session to that host removes them.
#pragma once

#include "app/storage/database.h"
#include "base/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

struct StrandedTemporary {
    std::string host_id;
    std::string path; // as the server was given it
    bool operator==(const StrandedTemporary&) const = default;
};
struct StrandedTemporaries {
    std::vector<StrandedTemporary> entries;
};

inline constexpr std::string_view stranded_temporaries_key = "sftp_stranded_temporaries"; // device kv_store

// The host's remembered paths, oldest first.
Result<std::vector<std::string>> stranded_temporaries_of(const AppDatabase& database, std::string_view host_id);
// Adding a path already listed changes nothing.
Result<void> remember_stranded_temporary(const AppDatabase& database, std::string_view host_id, std::string_view path);
Result<void> forget_stranded_temporary(const AppDatabase& database, std::string_view host_id, std::string_view path);

} // namespace vh::app

namespace vh::json {
template<>
struct JsonRecord<app::StrandedTemporary> {
    using R = app::StrandedTemporary;
    static constexpr std::string_view name = "StrandedTemporary";
    static constexpr auto fields = std::make_tuple(field("hostId", &R::host_id), field("path", &R::path));
};
template<>
struct JsonRecord<app::StrandedTemporaries> {
    using R = app::StrandedTemporaries;
    static constexpr std::string_view name = "StrandedTemporaries";
    static constexpr auto fields = std::make_tuple(field("entries", &R::entries, Missing::Default));
};
} // namespace vh::json

extern template struct vh::json::Codec<vh::app::StrandedTemporary>;
extern template struct vh::json::Codec<vh::app::StrandedTemporaries>;
