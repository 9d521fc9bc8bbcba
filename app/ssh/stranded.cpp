#include "app/ssh/stranded.h"

#include "app/ssh/entries.h"
#include "app/storage/stranded_temporaries.h"
#include "base/log.h"

#include <algorithm>

namespace vh::app {

namespace {

constexpr const char* stranded_log_target = "vornhale::sftp";

// The engine's temporary names: "." + name + "." + six letters or digits + ".part". A listed path of any other
// form (a damaged record) is never sent to the server for removal.
bool is_transfer_temporary(const std::string& path)
{
    auto name = final_name(path);
    constexpr std::string_view suffix = ".part";
    if (!name || name->size() < 1 + 1 + 7 + suffix.size() || !name->starts_with('.') || !name->ends_with(suffix))
        return false;
    std::string_view stem = std::string_view(*name).substr(0, name->size() - suffix.size());
    std::string_view random = stem.substr(stem.size() - 6);
    if (stem[stem.size() - 7] != '.')
        return false;
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

} // namespace

core::StrandedSink stranded_recorder(AppDatabase database, std::string host_id)
{
    return std::make_shared<std::function<void(const std::string&)>>(
        [database = std::move(database), host_id = std::move(host_id)](const std::string& path) {
            auto kept = remember_stranded_temporary(database, host_id, path);
            if (!kept.has_value())
                log::warn(stranded_log_target, "could not remember a temporary left on the server: {}",
                          kept.error().to_string());
        });
}

void sweep_stranded_temporaries(const AppDatabase& database, const std::string& host_id,
                                const core::SshSessionHandle& session)
{
    auto paths = stranded_temporaries_of(database, host_id);
    if (!paths.has_value()) {
        log::warn(stranded_log_target, "could not read the temporaries left on servers: {}", paths.error().to_string());
        return;
    }
    for (const auto& path : *paths) {
        if (!is_transfer_temporary(path)) {
            (void)forget_stranded_temporary(database, host_id, path);
            continue;
        }
        auto removed = core::sftp_request_blocking(session, core::sftp::RemoveFile { path });
        if (!removed.has_value() && removed.error().kind() != ErrorKind::NotFound) {
            log::warn(stranded_log_target, "could not remove the temporary {} left on the server: {}", path,
                      removed.error().message());
            continue;
        }
        auto forgotten = forget_stranded_temporary(database, host_id, path);
        if (!forgotten.has_value())
            log::warn(stranded_log_target, "could not forget a removed temporary: {}", forgotten.error().to_string());
    }
}

} // namespace vh::app
