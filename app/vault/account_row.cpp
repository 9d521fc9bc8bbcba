/*
 * Looks up one account by id and turns its row into a RememberedAccount. load_account_row prepares
 * and binds the query, steps to the first row, has account_from_row map it, then steps once more
 * to prove that no second row exists. The first failure ends the work and is returned to the
 * caller.
 */
#include "app/vault/account_row.h"

#include "app/vault/vault_access.h"

#include <fmt/format.h>

namespace vh::app {
namespace {

// account_from_row reads these columns by index, 0 to 5, so the order here and the indexes there
// must change together.
constexpr std::string_view account_sql = "SELECT id, username, avatar_color, avatar_url, created_at, "
                                         "remembered_access_state FROM accounts WHERE id = ?1";

std::string_view type_name(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Float: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
    case ColumnType::Null: return "Null";
    }
    return "Unknown";
}

Result<void> expect_type(const Statement& row, int index, ColumnType type, bool nullable = false)
{
    // The stored type is compared before a value is read, so a mismatch becomes an error instead
    // of a silent conversion by SQLite.
    auto actual = row.column_type(index);
    if (actual == type || (nullable && actual == ColumnType::Null))
        return ok();
    return fail(fmt::format("Invalid column type {} at index: {}", type_name(actual), index), ErrorKind::Database);
}

} // namespace

std::string_view remembered_access_state_text(RememberedAccessState state)
{
    return state == RememberedAccessState::Unlockable ? "unlockable" : "full_login_required";
}

Result<RememberedAccount> account_from_row(const Statement& row)
{
    auto id = column_uuid(row, 0);
    if (!id)
        return std::move(id).error();
    // Column 4 is left out because it may hold either of two types; only avatar_url, column 3, may
    // be null.
    for (auto [index, type, nullable] : { std::tuple { 1, ColumnType::Text, false }, std::tuple { 2, ColumnType::Text, false },
                                          std::tuple { 3, ColumnType::Text, true }, std::tuple { 5, ColumnType::Text, false } }) {
        auto checked = expect_type(row, index, type, nullable);
        if (!checked)
            return std::move(checked).error();
    }
    UtcTime created_at {};
    // An integer is taken as seconds since the epoch: 86400 is the start of 2 January 1970.
    if (row.column_type(4) == ColumnType::Integer) {
        created_at = UtcTime(std::chrono::seconds(row.column_int(4)));
    } else {
        auto checked = expect_type(row, 4, ColumnType::Text);
        if (!checked)
            return std::move(checked).error();
        auto parsed = parse_time_text(row.column_text(4));
        if (!parsed)
            return std::move(parsed).error().with_context("Conversion error from type Text at index: 4");
        created_at = *parsed;
    }
    std::string state = row.column_text(5);
    RememberedAccessState access;
    // The match is exact, so text in another letter case is an error, not a default state.
    if (state == "unlockable")
        access = RememberedAccessState::Unlockable;
    else if (state == "full_login_required")
        access = RememberedAccessState::FullLoginRequired;
    else
        return fail("Invalid column type Text at index: 5, name: remembered_access_state", ErrorKind::Database);
    return RememberedAccount { *id, row.column_text(1), row.column_text(2), row.column_optional_text(3), created_at,
                               access };
}

Result<RememberedAccount> load_account_row(Connection& connection, const Uuid& account_id)
{
    auto statement = connection.prepare(account_sql);
    if (!statement)
        return std::move(statement).error();
    auto bound = bind_uuid(*statement, 1, account_id);
    if (!bound)
        return std::move(bound).error();
    auto first = statement->step();
    if (!first)
        return std::move(first).error();
    if (!*first)
        return fail("Query returned no rows", ErrorKind::NotFound);
    // The row must be mapped before the next step, which moves the statement off it.
    auto account = account_from_row(*statement);
    if (!account)
        return account;
    auto second = statement->step();
    if (!second)
        return std::move(second).error();
    if (*second)
        return fail("Query returned more than one row", ErrorKind::Database);
    return account;
}

} // namespace vh::app
