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

enum class Verdict { Ours, NotOurs, Undecided };

// Whether the file at the record's path is still the temporary the program wrote: a regular file of the size it
// was left at and, when the server reported it then, of the same modification time. Without a time only an exact
// size decides; a range alone (the connection died with writes unanswered) cannot tell the program's file from
// another of a size in it, and neither can a record without a size (an older one).
Verdict still_ours(const StrandedTemporary& record, const core::SftpEntry& entry)
{
    if (!entry.size || !entry.permissions || (*entry.permissions & 0170000) != 0100000)
        return Verdict::NotOurs;
    if (!record.size_min || !record.size_max)
        return Verdict::Undecided;
    if (*entry.size < *record.size_min || *entry.size > *record.size_max)
        return Verdict::NotOurs;
    if (record.modified)
        return entry.modified == uint64_t(*record.modified) ? Verdict::Ours : Verdict::NotOurs;
    return *record.size_min == *record.size_max ? Verdict::Ours : Verdict::Undecided;
}

void forget_record(const AppDatabase& database, const StrandedTemporary& record)
{
    auto forgotten = forget_stranded_temporary(database, record);
    if (!forgotten.has_value())
        log::warn(stranded_log_target, "could not forget a temporary left on the server: {}", forgotten.error().to_string());
}

} // namespace

core::StrandedSink stranded_recorder(AppDatabase database, std::string host_id, std::optional<StrandedServer> server)
{
    return std::make_shared<std::function<void(const core::StrandedFile&)>>(
        [database = std::move(database), host_id = std::move(host_id),
         server = std::move(server)](const core::StrandedFile& file) {
            auto kept = remember_stranded_temporary(
                database, StrandedTemporary { host_id, file.path, file.size_min, file.size_max, file.modified, server });
            if (!kept.has_value())
                log::warn(stranded_log_target, "could not remember a temporary left on the server: {}",
                          kept.error().to_string());
        });
}

std::vector<StrandedTemporary> sweep_stranded_temporaries(const AppDatabase& database, const StrandedServer& server,
                                                          const core::SshSessionHandle& session)
{
    std::vector<StrandedTemporary> undecided;
    auto records = stranded_temporaries_on(database, server);
    if (!records.has_value()) {
        log::warn(stranded_log_target, "could not read the temporaries left on servers: {}", records.error().to_string());
        return undecided;
    }
    for (const auto& record : *records) {
        const std::string& path = record.path;
        auto name = final_name(path);
        if (!name || !is_transfer_temporary(path)) {
            forget_record(database, record);
            continue;
        }
        std::string folder = path.substr(0, path.size() - name->size());
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        auto listing = core::expect_response<core::sftp::Entries>(
            core::sftp_request_blocking(session, core::sftp::ListDir { folder.empty() ? std::string(".") : folder }));
        if (!listing.has_value()) {
            if (listing.error().kind() == ErrorKind::NotFound)
                forget_record(database, record);
            else
                log::warn(stranded_log_target, "could not look at the temporary {} left on the server: {}", path,
                          listing.error().message());
            continue;
        }
        auto entry = std::find_if(listing->entries.begin(), listing->entries.end(),
                                  [&](const core::SftpEntry& e) { return e.name == *name; });
        if (entry == listing->entries.end()) {
            forget_record(database, record);
            continue;
        }
        switch (still_ours(record, *entry)) {
        case Verdict::NotOurs:
            // Something else stands there now: it stays, and the record goes.
            log::info(stranded_log_target, "kept {} on the server: it is not the temporary left there", path);
            forget_record(database, record);
            continue;
        case Verdict::Undecided:
            log::info(stranded_log_target, "kept {} on the server: it cannot be told from another file", path);
            undecided.push_back(record);
            continue;
        case Verdict::Ours:
            break;
        }
        auto removed = core::sftp_request_blocking(session, core::sftp::RemoveFile { path });
        if (!removed.has_value() && removed.error().kind() != ErrorKind::NotFound) {
            log::warn(stranded_log_target, "could not remove the temporary {} left on the server: {}", path,
                      removed.error().message());
            continue;
        }
        forget_record(database, record);
    }
    log::debug(stranded_log_target, "looked at {} temporaries left on {}@{}:{}", records->size(), server.user,
               server.address, server.port);
    return undecided;
}

void forget_undecided_temporaries(const AppDatabase& database, const std::vector<StrandedTemporary>& records)
{
    for (const auto& record : records)
        forget_record(database, record);
}

} // namespace vh::app
