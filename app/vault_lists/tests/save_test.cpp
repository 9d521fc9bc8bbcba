// The dialogs' save tasks against a real database: a new item gets its id and closes the dialog; a failed write
// is logged under the dialog's target, comes back as the form's message and leaves the dialog open. The PIN save
// step hashes off the UI thread and stores the newest PIN.
#include "app/storage/tests/test_db.h"
#include "app/storage/unlock_pin.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault_lists/conflicted.h"
#include "app/vault_lists/save_tasks.h"

#include "ui/test/test_app.h"

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;

namespace {

// The base fixture supplies `context` and `exec`, so the triggers go into the same database that
// `context` saves to. Nothing here drops them again: once a test has called `break_writes`, its
// later item inserts and updates fail too.
class SaveTasks : public VaultTest {
protected:
    // Every insert or update of an item fails the way a full disk or a broken database would.
    void break_writes()
    {
        // RAISE(ABORT) in a BEFORE trigger makes SQLite undo the statement and report the given
        // text as its error message, which is how "disk is full" ends up in the error the tests
        // inspect.
        exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON vault_items BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
             "CREATE TRIGGER refuse_update BEFORE UPDATE ON vault_items BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
    }
};

} // namespace

TEST_F(SaveTasks, ANewItemGetsAnIdAndAnEditKeepsItsKindAndId)
{
    int closed = 0;
    json::Value group = *json::parse(R"({"name":"prod","color":"red"})");
    // `std::nullopt` in place of an id asks for a new item, and the id comes back as the result.
    // The lambda stands for closing the dialog, so `closed` counts how often a save reports
    // success.
    auto saved = save_vault_record(*context, { VaultItemKind::SshHostGroup, "failed to save group: ", collection_dialog_target },
                                   group, std::nullopt, [&] { ++closed; });
    ASSERT_TRUE(saved.has_value()) << saved.error().to_string();
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(context->items().host_groups().size(), 1u);
    EXPECT_EQ(context->items().host_groups()[0].id, *saved);

    group["name"] = "production";
    // Passing the id from the first save turns the same call into an edit. The list must still
    // hold one group afterwards; a second one would mean that the edit had inserted a copy.
    auto edited = save_vault_record(*context, { VaultItemKind::SshHostGroup, "failed to save group: ", collection_dialog_target },
                                    group, *saved, [&] { ++closed; });
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(*edited, *saved);
    EXPECT_EQ(closed, 2);
    ASSERT_EQ(context->items().host_groups().size(), 1u);
    EXPECT_EQ(context->items().host_groups()[0].record.name, "production");
}

TEST_F(SaveTasks, AFailedWriteIsLoggedAndKeepsTheDialogOpen)
{
    LogCapture logs;
    break_writes();
    struct Case {
        SaveTarget target;
        std::string log_line;
    };
    // Two kinds with different dialog targets. Each expected line is the target, a space and the
    // prefix from the `SaveTarget`, so a save logged under the other dialog's target fails its
    // case.
    for (const Case& c : std::vector<Case> {
             { { VaultItemKind::SshHost, "failed to save host: ", host_dialog_target },
               "vornhale::screens::app::hosts::host_dialog failed to save host: " },
             { { VaultItemKind::SnippetPackage, "failed to save package: ", collection_dialog_target },
               "vornhale::screens::app::collection_dialog failed to save package: " },
         }) {
        SCOPED_TRACE(c.log_line);
        int closed = 0;
        // The placeholder gives a record of the right kind without spelling out its fields. The
        // write therefore gets as far as the trigger, which the search for "disk is full" below
        // confirms.
        auto saved = save_vault_record(*context, c.target, *deleted_item_placeholder(c.target.kind), std::nullopt,
                                       [&] { ++closed; });
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(closed, 0);
        EXPECT_NE(saved.error().message().find("disk is full"), std::string::npos) << saved.error().message();
        EXPECT_TRUE(logs.contains(c.log_line));
        // The form shows the write error's text.
        auto form_error = save_failure_for_form(saved);
        // The log prefix must not reach the user: the form error has an empty context and carries
        // the bare message.
        ASSERT_TRUE(form_error.has_value());
        EXPECT_TRUE(form_error->context().empty());
        EXPECT_EQ(form_error->message(), saved.error().message());
    }
    // Neither failed write may leave an item behind in the context's lists, or the UI would show
    // something that was not stored.
    EXPECT_TRUE(context->items().all_empty());
}

namespace {

// Does nothing except report `active`, which the test sets. The clock stays at its epoch and no
// timer is started, so no time-based locking can interfere with the saves.
class NullPrivacyHost : public PrivacyHost {
public:
    Clock::time_point now() override { return {}; }
    std::unique_ptr<ScheduledTask> start_timer(Clock::duration, std::function<void()>) override { return nullptr; }
    void write_clipboard_text(const std::string&) override {}
    std::optional<std::string> read_clipboard_text() override { return std::nullopt; }
    std::optional<Uuid> active_account_id() override { return active; }
    std::vector<Uuid> unlocked_account_ids() override { return {}; }
    void lock_all_accounts() override {}
    void refresh_windows() override {}
    std::optional<Uuid> active;
};

// A free function: its parameters live in the coroutine frame.
ui::Task<void> pin_task(ui::AsyncApp cx, std::optional<Uuid> account, std::string pin, std::optional<Result<void>>* out)
{
    *out = co_await save_unlock_pin_record(cx, account, std::move(pin));
}

// Runs one save to its end and hands back its result. The task writes through a pointer to the
// local `outcome`, so it has to finish inside `run_until_parked`, before this frame goes away. If
// it did not, the expectation fails and an error is returned rather than an empty optional being
// read.
Result<void> run_pin_save(ui::test::TestApp& t, std::optional<Uuid> account, std::string pin)
{
    std::optional<Result<void>> outcome;
    t->spawn([&](ui::AsyncApp cx) { return pin_task(cx, account, pin, &outcome); }).detach();
    t.run_until_parked();
    EXPECT_TRUE(outcome.has_value());
    return outcome ? std::move(*outcome) : fail("no outcome");
}

} // namespace

TEST(SavePin, NoAccountStoresNothingAndANewPinReplacesTheOld)
{
    ui::test::TestApp t;
    TestDatabase db;
    NullPrivacyHost host;
    Uuid account = db.add_account();
    // Set before `load_privacy_for_account`, which is given no account of its own.
    host.active = account;
    t->set_global(db.database());
    init_device_privacy(t.app(), host);
    load_privacy_for_account(t.app());

    // The host does report an active account here, yet the save is refused: the account passed to
    // the save step decides, not the one the host knows.
    auto none = run_pin_save(t, std::nullopt, "1234");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "No active account.");
    EXPECT_FALSE(load_unlock_pin(db.database(), account).has_value());

    ASSERT_TRUE(run_pin_save(t, account, "1234").has_value());
    EXPECT_TRUE(t->global<DevicePrivacyState>().account_settings().pin_unlock);
    // Kept so that its salt can be compared after the second save.
    auto first = load_unlock_pin(db.database(), account);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(verify_unlock_pin(db.database(), account, "1234"));

    ASSERT_TRUE(run_pin_save(t, account, "9876").has_value());
    // A different salt shows that the record was written anew. The two checks below then show that
    // "1234" stopped working and "9876" took its place.
    EXPECT_NE(load_unlock_pin(db.database(), account)->salt, first->salt);
    EXPECT_FALSE(verify_unlock_pin(db.database(), account, "1234"));
    EXPECT_TRUE(verify_unlock_pin(db.database(), account, "9876"));
}
