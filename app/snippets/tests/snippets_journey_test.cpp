// Snippets end to end: the real set-up in the harness against the reference server and a real shell on a PTY. A
// package and a template snippet written to the vault are run from the palette's "Run snippet..." in a local
// terminal tab: the placeholder is filled and the shell writes the file; a snippet without placeholders runs as
// typed. A second device lists the same package and snippets.
#include "app/terminal/tab_openers.h"
#include "app/testing/journey.h"
#include "app/vault/vault_items.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>


using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

// The palette's "Run snippet..." page, then the snippet's row.
void pick_snippet(AppHarness& h, std::string_view name)
{
    h.keys("ctrl-shift-p");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Run snippet..."); }, 10s, "the palette"));
    h.click_text("Run snippet...");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, name); }, 10s, "the snippet's row"));
    h.pump_for(200ms);
    h.click_text(name);
}

} // namespace

TEST(SnippetsJourney, RunFromThePaletteInALocalShellAndTheSecondDeviceLists)
{
    core::testing::TempDir work;
    AppHarness h;
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "sara"));
    Uuid package = put_item(h, VaultItemKind::SnippetPackage, json::to_value(SnippetPackage { "Ops", HostGroupColor::Cyan }));
    Snippet greet { "greet", "echo {{word:hello}} > out.txt", package };
    Snippet plain { "plain", "echo plain-run > plain.txt", std::nullopt };
    put_item(h, VaultItemKind::Snippet, json::to_value(greet));
    put_item(h, VaultItemKind::Snippet, json::to_value(plain));

    h.app().update([](ui::App& app) { open_local_terminal_tab(app); });
    ASSERT_TRUE(h.wait_until([&] { return active_terminal_view(h.app()).has_value(); }, 10s, "the local tab"));
    h.pump_for(1s);
    h.type("cd " + work.path().string() + "\n");
    h.pump_for(500ms);

    // The template: its placeholder is filled (the default replaced by what is typed), then Enter runs it.
    ASSERT_NO_FATAL_FAILURE(pick_snippet(h, "greet"));
    h.pump_for(500ms);
    h.screenshot("snippets-journey-filling");
    h.type("world");
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return read_file(work.path() / "out.txt") == "world\n"; }, 20s, "out.txt"));

    // No placeholders: Enter on the row runs it as typed.
    ASSERT_NO_FATAL_FAILURE(pick_snippet(h, "plain"));
    ASSERT_TRUE(h.wait_until([&] { return read_file(work.path() / "plain.txt") == "plain-run\n"; }, 20s, "plain.txt"));
    ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the writes pushed"));

    auto device = second_device(h, "sara");
    ASSERT_TRUE(device);
    AppHarness& two = *device;
    ASSERT_TRUE(two.wait_until([&] {
        const auto& items = two.app().global<VaultItems>();
        return items.snippets().size() == 2 && items.snippet_packages().size() == 1;
    }, 30s, "the snippets synced"));
    for (const auto& e : two.app().global<VaultItems>().snippets())
        EXPECT_EQ(e.record, e.record.name == "greet" ? greet : plain);
}
