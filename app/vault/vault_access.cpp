#include "app/vault/vault_access.h"

#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/labels.h"

#include <fmt/format.h>

namespace vh::app {

std::string item_associated_data(const Uuid& vault_id, const Uuid& item_id)
{
    std::string ad;
    ad.reserve(96);
    ad += core::labels::vault_item;
    ad += vault_id.to_string();
    ad += ':';
    ad += item_id.to_string();
    return ad;
}

Result<DecryptedVaultItem> decrypt_vault_item(const core::Key32& key, const Uuid& vault_id, const Uuid& item_id,
                                              std::span<const uint8_t> blob)
{
    auto ad = item_associated_data(vault_id, item_id);
    auto plaintext = core::open_blob_envelope(key, core::as_bytes(ad), blob);
    if (!plaintext)
        return std::move(plaintext).error();
    auto payload = decode_payload(std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
    core::wipe(*plaintext);
    if (!payload)
        return std::move(payload).error();
    return DecryptedVaultItem { item_id, payload->kind, std::move(payload->content) };
}

Result<core::Bytes> seal_vault_item(const core::Key32& key, const Uuid& vault_id, const Uuid& item_id,
                                    VaultItemKind kind, const json::Value& content)
{
    auto ad = item_associated_data(vault_id, item_id);
    auto text = encode_payload(kind, content);
    auto sealed = core::seal_blob_envelope(key, core::as_bytes(ad), core::as_bytes(text));
    core::wipe(text);
    return sealed;
}

Result<void> bind_uuid(Statement& statement, int index, const Uuid& id)
{
    return statement.bind_blob(index, id.bytes());
}

Result<Uuid> column_uuid(const Statement& statement, int index)
{
    if (statement.column_type(index) != ColumnType::Blob)
        return fail(fmt::format("Invalid column type at index {}: expected a 16-byte UUID blob", index),
                    ErrorKind::Database);
    auto bytes = statement.column_blob(index);
    auto id = Uuid::from_bytes(bytes);
    if (!id)
        return fail(fmt::format("Conversion error from type Blob at index {}: expected 16 bytes", index),
                    ErrorKind::Database);
    return *id;
}

std::optional<std::vector<uint8_t>> column_optional_blob(const Statement& statement, int index)
{
    if (statement.column_is_null(index))
        return std::nullopt;
    return statement.column_blob(index);
}

Result<DeferredTransaction> DeferredTransaction::begin(Connection& connection)
{
    auto begun = connection.execute_batch("BEGIN DEFERRED");
    if (!begun)
        return std::move(begun).error();
    return DeferredTransaction(connection);
}

DeferredTransaction::DeferredTransaction(DeferredTransaction&& other) noexcept : m_connection(other.m_connection)
{
    other.m_connection = nullptr;
}

DeferredTransaction::~DeferredTransaction()
{
    if (m_connection && m_connection->in_transaction()) {
        auto rolled_back = m_connection->execute_batch("ROLLBACK");
        (void)rolled_back; // the failure being handled is the one that matters
    }
}

Result<void> DeferredTransaction::commit()
{
    auto committed = m_connection->execute_batch("COMMIT");
    if (!committed)
        return committed; // the destructor rolls back what is still open
    m_connection = nullptr;
    return ok();
}

} // namespace vh::app
