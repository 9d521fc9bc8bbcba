// The last step of every item dialog: write its one record as a vault item. A failed write is logged under the
// dialog's target and handed back, so the dialog stays open with its values and shows the error's text as its
// form message; only a successful write closes the dialog. The PIN set-up's save step stores the active account's
// PIN instead, hashing it on the background executor.
#pragma once

#include "app/storage/database.h"
#include "app/vault/vault_store.h"
#include "primitives/dialog/dialog_handle.h"
#include "ui/task.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app {

// What a save task writes and where a failure is logged.
struct SaveTarget {
    VaultItemKind kind;
    std::string failure_text; // "failed to save host: " and so on; the error's display text follows it
    std::string_view log_target;
};

inline constexpr std::string_view collection_dialog_target = "vornhale::screens::app::collection_dialog";
inline constexpr std::string_view host_dialog_target = "vornhale::screens::app::hosts::host_dialog";
inline constexpr std::string_view key_dialog_target = "vornhale::screens::app::keychain::key_dialog";
inline constexpr std::string_view identity_dialog_target = "vornhale::screens::app::keychain::identity_dialog";
inline constexpr std::string_view snippet_dialog_target = "vornhale::screens::app::snippets::snippet_dialog";

// One upsert of `content` (a new item when `item_id` is none). On success `close` runs and the item's id comes
// back; on failure the failure is logged and the error comes back with the write error's display text as its
// message (what the form shows), and `close` does not run.
// What a save of another account's dialog ends with (it wrote nothing).
inline constexpr std::string_view not_the_dialogs_vault = "The account this was opened for is not open.";

// With `owner_vault` the write goes only into that vault: while another account's vault is open (a switch came
// while the save was on its way) nothing is written, the failure is logged and comes back as above.
Result<Uuid> save_vault_record(VaultContext& vault, const SaveTarget& target, json::Value content,
                               std::optional<Uuid> item_id, const std::function<void()>& close,
                               const std::optional<Uuid>& owner_vault = std::nullopt);

// The vault open now, which a dialog opened now belongs to; none without an account.
inline std::optional<Uuid> open_vault_id(const VaultContext& vault)
{
    return vault.vault ? std::optional<Uuid>(vault.vault->id) : std::nullopt;
}

template<typename R, typename V>
struct SaveRequest {
    R record;
    std::optional<Uuid> item_id;
    primitives::DialogHandle<V> dialog;
    std::optional<Uuid> vault_id; // the vault the dialog was opened for (open_vault_id)
};

// The collection dialog's: a finished {"name", "color"} object and its texts' kind and failure text.
template<typename V>
struct CollectionSaveRequest {
    json::Value record;
    std::optional<Uuid> item_id;
    primitives::DialogHandle<V> dialog;
    std::string failure_message; // "failed to save group" or "failed to save package"
    VaultItemKind kind { VaultItemKind::SshHostGroup };
    std::optional<Uuid> vault_id; // the vault the dialog was opened for (open_vault_id)
};

namespace detail {
template<typename R, typename V>
Result<Uuid> save_typed(VaultContext& vault, SaveRequest<R, V> request, SaveTarget target, ui::App& app)
{
    auto dialog = request.dialog;
    return save_vault_record(vault, target, to_json(request.record), request.item_id,
                             [&] { dialog.close(app); }, request.vault_id);
}
} // namespace detail

template<typename V>
Result<Uuid> save_collection_record(VaultContext& vault, CollectionSaveRequest<V> request, ui::App& app)
{
    auto dialog = request.dialog;
    return save_vault_record(vault,
                             SaveTarget { request.kind, request.failure_message + ": ", collection_dialog_target },
                             std::move(request.record), request.item_id, [&] { dialog.close(app); },
                             request.vault_id);
}
template<typename V>
Result<Uuid> save_host_record(VaultContext& vault, SaveRequest<SshHost, V> request, ui::App& app)
{
    return detail::save_typed(vault, std::move(request),
                              SaveTarget { VaultItemKind::SshHost, "failed to save host: ", host_dialog_target }, app);
}
template<typename V>
Result<Uuid> save_key_record(VaultContext& vault, SaveRequest<SshKey, V> request, ui::App& app)
{
    return detail::save_typed(vault, std::move(request),
                              SaveTarget { VaultItemKind::SshKey, "failed to save key: ", key_dialog_target }, app);
}
template<typename V>
Result<Uuid> save_identity_record(VaultContext& vault, SaveRequest<SshIdentity, V> request, ui::App& app)
{
    return detail::save_typed(
        vault, std::move(request),
        SaveTarget { VaultItemKind::SshIdentity, "failed to save identity: ", identity_dialog_target }, app);
}
template<typename V>
Result<Uuid> save_snippet_record(VaultContext& vault, SaveRequest<Snippet, V> request, ui::App& app)
{
    return detail::save_typed(
        vault, std::move(request),
        SaveTarget { VaultItemKind::Snippet, "failed to save snippet: ", snippet_dialog_target }, app);
}

// The form message a failed save ends the submission with (the form shows an error's message when it has no
// context).
inline std::optional<Error> save_failure_for_form(const Result<Uuid>& saved)
{
    if (saved)
        return std::nullopt;
    return Error(saved.error().message(), saved.error().kind());
}

// The PIN set-up's save step: "No active account." without an account; otherwise the Argon2id hash is made on the
// background executor and stored (replacing an earlier PIN, pinUnlock turned on) back on the UI thread. The PIN
// is never stored or logged; nothing is logged at all.
// `database` is the accounts' database; none takes the `AppDatabase` global.
ui::Task<Result<void>> save_unlock_pin_record(ui::AsyncApp cx, std::optional<Uuid> account_id, std::string pin,
                                              std::optional<AppDatabase> database = std::nullopt);

} // namespace vh::app
