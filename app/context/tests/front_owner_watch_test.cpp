// Who is in front for the overlays follows the account's workspace: the open vault while it is shown, nobody on
// the sign-in and lock screens, and the overlays hear of each change once.
#include "app/context/app_phase.h"
#include "app/context/front_owner_watch.h"
#include "app/vault/vault_access.h"
#include "primitives/overlay/front_owner.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

// Walks one app through a table of steps. Each step starts from the state the previous one left,
// so their order matters.
TEST(FrontOwnerWatch, FollowsThePhaseAndTheOpenVault)
{
    ui::test::TestApp t;
    install_front_owner_watch(t.app());
    // A running total over all steps, not a count for each: the step to ready expects 1 again
    // because a was already in front and no further notification may arrive.
    int heard = 0;
    t->observe_global<primitives::FrontOwner>([&](ui::App&) { ++heard; }).detach();
    Uuid a = Uuid::new_v7();
    Uuid b = Uuid::new_v7();
    auto settle = [&] { t.run_until_parked(); };

    struct Step {
        const char* name;
        std::function<void()> act;
        std::string front;
        int heard;
    };
    // The first step opens a vault while the phase is still signed out, so the owner stays empty
    // and nothing is heard.
    for (const Step& step : std::initializer_list<Step> {
             { "a's vault opens on the sign-in screen", [&] { t->set_global(Vault { "a", a }); }, "", 0 },
             { "a's workspace is shown", [&] { set_app_phase(t.app(), phase_syncing); }, a.to_string(), 1 },
             { "ready: still a", [&] { set_app_phase(t.app(), phase_ready); }, a.to_string(), 1 },
             { "a switch to b", [&] { t->set_global(Vault { "b", b }); }, b.to_string(), 2 },
             { "the lock screen", [&] { set_app_phase(t.app(), phase_signed_out); }, "", 3 },
             { "b unlocked again", [&] { set_app_phase(t.app(), phase_ready); }, b.to_string(), 4 },
             { "no vault (removed as the vault context does, telling its observers)",
               [&] {
                   (void)t->remove_global<Vault>();
                   // The phase is still ready here, so the owner becomes empty through the missing
                   // vault alone.
                   t->notify_global<Vault>();
               },
               "", 5 },
         }) {
        SCOPED_TRACE(step.name);
        step.act();
        // Checked before `settle`, so the owner must already be right while the notifications are
        // still to be delivered.
        EXPECT_EQ(primitives::front_owner(t.app()), step.front) << "read at once, in the same update";
        // Lets the pending work run, so that the observer has counted before `heard` is compared.
        settle();
        EXPECT_EQ(heard, step.heard);
    }
}
