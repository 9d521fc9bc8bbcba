#include "app/vault_lists/save_tasks.h"

#include "app/storage/unlock_pin.h"
#include "base/log.h"
#include "base/secret_string.h"

namespace vh::app {

Result<Uuid> save_vault_record(VaultContext& vault, const SaveTarget& target, json::Value content,
                               std::optional<Uuid> item_id, const std::function<void()>& close,
                               const std::optional<Uuid>& owner_vault)
{
    // With no vault open the write below fails by itself; another account's vault is what must not be written.
    if (owner_vault && vault.vault && vault.vault->id != *owner_vault) {
        std::string text = std::string(not_the_dialogs_vault);
        log::error(target.log_target, "{}{}", target.failure_text, text);
        return Error(std::move(text), ErrorKind::InvalidInput);
    }
    std::vector<VaultItemWrite> batch;
    batch.push_back(VaultItemWrite { VaultItemWrite::Upsert { target.kind, item_id, std::move(content) } });
    auto written = write_vault_item(vault, batch);
    if (!written) {
        std::string text = written.error().to_string();
        log::error(target.log_target, "{}{}", target.failure_text, text);
        // The typed record stays in the dialog: it stays open and the form shows why.
        return Error(std::move(text), written.error().kind(), written.error().native_code());
    }
    Uuid saved = item_id.value_or(Uuid {});
    if (const auto* upsert = std::get_if<VaultItemWrite::Upsert>(&batch.front().change); upsert && upsert->id)
        saved = *upsert->id;
    if (close)
        close();
    return saved;
}

namespace {

Result<void> store_on_ui_thread(ui::App& app, const Uuid& account_id, const StoredUnlockPin& record,
                                const std::optional<AppDatabase>& database)
{
    if (!app.has_global<DevicePrivacyState>() || (!database && !app.has_global<AppDatabase>()))
        return fail("No active account.", ErrorKind::InvalidInput);
    Result<void> stored = ok();
    app.update_global<DevicePrivacyState>([&](DevicePrivacyState& privacy, ui::App& a) {
        stored = store_unlock_pin(privacy, database ? *database : a.global<AppDatabase>(), account_id, record);
    });
    return stored;
}

// One await and one return: the shapes the compiler handles without surprises.
ui::Task<Result<void>> hash_and_store_pin(ui::AsyncApp cx, Uuid account_id, std::shared_ptr<const SecretString> pin,
                                          std::optional<AppDatabase> database)
{
    // 64 MiB of Argon2id: never on the UI thread.
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    auto job = [pin = std::move(pin)] { return new_unlock_pin_record(pin->view()); };
    ui::Task<Result<StoredUnlockPin>> hashing = cx.background_spawn(std::move(job));
    Result<StoredUnlockPin> record = co_await std::move(hashing);
    Result<void> outcome = ok();
    if (!record) {
        outcome = std::move(record).error();
    } else {
        auto stored = cx.update([&](ui::App& app) { return store_on_ui_thread(app, account_id, *record, database); });
        outcome = stored ? std::move(*stored) : Result<void>(fail("the application is gone", ErrorKind::Cancelled));
    }
    co_return outcome;
}

ui::Task<Result<void>> ready(Result<void> outcome)
{
    co_return outcome;
}

} // namespace

ui::Task<Result<void>> save_unlock_pin_record(ui::AsyncApp cx, std::optional<Uuid> account_id, std::string pin,
                                              std::optional<AppDatabase> database)
{
    // Shared with the background job that hashes it; wiped when the last holder lets go.
    auto secret = std::make_shared<const SecretString>(std::move(pin));
    if (!account_id)
        return ready(fail("No active account.", ErrorKind::InvalidInput));
    return hash_and_store_pin(std::move(cx), *account_id, std::move(secret), std::move(database));
}

} // namespace vh::app
