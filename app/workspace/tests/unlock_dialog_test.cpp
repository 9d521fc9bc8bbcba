// The unlock-account dialog on a real database: an account without a PIN opens on its password with no mode
// switch; an empty password is refused by the form before anything is checked.
#include "app/accounts/session_manager.h"
#include "app/storage/database.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/workspace/unlock_account_dialog.h"
#include "platform/secret_store/secret_store.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vh;
using namespace vh::app;

namespace {

// Runs the unlock dialog in a test app whose database sits in a fresh temporary directory. The
// fixture installs the widget actions and theme, then the database, the vault and the accounts,
// and last writes one account row straight into the table. The test opens the dialog through a
// shared handle, reads its state from the drawn texts and the dialog's content entity, and presses
// the submit button by its position. Time is the app's virtual clock, so nothing the dialog does
// shows until it is settled and drawn.
class UnlockDialogTest : public ::testing::Test {
protected:
    UnlockDialogTest()
    {
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        primitives::single_line_input_bindings(t.app());
        init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
        std::string pattern = (std::filesystem::temp_directory_path() / "vh-unlock-XXXXXX").string();
        // mkdtemp replaces the six X's inside the buffer itself, so the pattern has to be a
        // writable string and not a literal.
        dir = ::mkdtemp(pattern.data());
        auto connection = open_app_database_at(dir / "app.sqlite");
        EXPECT_TRUE(connection.has_value());
        t->set_global(AppDatabase(std::move(*connection)));
        install_vault_globals(t.app());
        vault = std::make_unique<VaultContext>(t.app());
        install_accounts(t.app(), std::make_shared<platform::MemorySecretStore>(), *vault,
                         PhaseAccess { [](ui::App&) { return uint8_t(2); }, [](ui::App&, uint8_t) {} });
        auto db = t->global<AppDatabase>().lock();
        // The salt and the verification blob are one zero byte each and the costs are 1: the test
        // submits no password, so the row only has to exist and be listed.
        auto stmt = db->prepare("INSERT INTO accounts (id, username, avatar_color, created_at, kdf_salt, "
                                "kdf_memory, kdf_iterations, kdf_parallelism, verification_blob, "
                                "remembered_access_state, last_used_at) "
                                "VALUES (?1, 'alice', 'green', 0, x'00', 1, 1, 1, x'00', 'unlockable', 0)");
        EXPECT_TRUE(stmt->bind_blob(1, account.bytes()).has_value());
        EXPECT_TRUE(stmt->run().has_value());
    }
    ~UnlockDialogTest() override
    {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, which would end
        // the program from a destructor.
        std::filesystem::remove_all(dir, ec);
    }
    bool drawn(ui::Window& w, std::string_view text)
    {
        for (const auto& d : t.drawn_texts(w))
            if (d.text == text)
                return true;
        return false;
    }
    void settle(ui::Window& w)
    {
        // Eight rounds of 50 ms give the dialog 400 ms of virtual time, with a frame after each
        // round.
        for (int i = 0; i < 8; ++i) {
            t.run_until_parked();
            t.advance_clock(std::chrono::milliseconds(50));
            t.draw(w);
        }
    }

    // Members are destroyed in reverse order, so the vault context, built on this app, goes before
    // the app does.
    ui::test::TestApp t;
    std::filesystem::path dir;
    std::unique_ptr<VaultContext> vault;
    Uuid account = Uuid::new_v4();
};

} // namespace

TEST_F(UnlockDialogTest, AnAccountWithoutAPinOpensOnItsPasswordAndNeedsOne)
{
    auto link = std::make_shared<const primitives::DialogHandle<UnlockAccountDialog>>();
    auto target = std::make_shared<std::optional<Uuid>>(account);
    auto handle = t.open_scene([link, target](ui::Window&) {
        return ui::AnyElement(ui::div().size_full().child(unlock_dialog_anchor(link, target)));
    }, { 700, 560 });
    ui::Window& w = *handle.window(t.app());
    w.set_active(true);
    link->set_open(true, w, t.app());
    settle(w);
    EXPECT_TRUE(drawn(w, "alice"));
    EXPECT_TRUE(drawn(w, "Enter your password to unlock"));
    EXPECT_FALSE(drawn(w, "Use PIN"));
    auto view = link->view();
    ASSERT_TRUE(view.has_value());
    auto content = view->read(t.app()).content;
    EXPECT_FALSE(content.read(t.app()).pin_mode());

    auto unlock = t.bounds_of(w, "unlock-submit");
    ASSERT_TRUE(unlock.has_value());
    // Four pixels in from the corner lands on the button whatever its size; the password field is
    // still empty.
    t.simulate_click(w, { unlock->origin.x + 4, unlock->origin.y + 4 });
    settle(w);
    EXPECT_TRUE(drawn(w, "Password is required"));
    // The refusal must also leave no submission running, or the form would stay busy after the
    // message.
    EXPECT_FALSE(content.read(t.app()).submitting(t.app()));
}
