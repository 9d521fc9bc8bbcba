// The SSH view fed its updates by hand on the virtual clock: the overlay's looks (screenshots in both themes), the
// fade, and the shell companion question's answers with the host's preference in a real vault.
#include "app/assets/asset_source.h"
#include "app/components/tests/component_fixture.h"
#include "app/context/app_hosts.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/terminal/completion_list.h"
#include "app/vault/tests/vault_fixture.h"
#include "app/vault/vault_store.h"
#include "primitives/actions/register_actions.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <any>
#include <cstdlib>

namespace vh::app {
namespace {

using namespace std::chrono_literals;

// Steps the SSH terminal view by hand, with no network behind it: a test pushes connection states
// or a stream end into channels, moves the virtual clock, redraws, then looks for texts in the
// window and for bytes in the answer channels. `start` builds the vault with one host, a terminal
// over a backend that swallows its input, and the window; `send`, `settle` and `click` work on
// that window, so `start` comes before them. The two-tab test builds its views with `new_ssh_view`
// instead, and the popup test draws the completion list alone.
struct QuietBackend final : term_ui::TerminalBackend {
    void write(std::vector<uint8_t>) override {}
    void resize(term_ui::TerminalSize) override {}
    void shutdown() override {}
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return true; }
    std::optional<std::string> working_directory() const override { return std::nullopt; }
    term_ui::AutocompleteContext completion_context() const override { return {}; }
    term_ui::AutocompleteExecutor command_executor() const override { return {}; }
};

std::filesystem::path looks_output_dir()
{
    const char* out = std::getenv("VH_TEST_OUTPUT");
    const char* bin = std::getenv("VH_BINARY_DIR");
    // An explicit VH_TEST_OUTPUT is used as it is, while VH_BINARY_DIR gets a subfolder: /b
    // becomes /b/test-output. With neither set, the folder is relative to the working directory.
    std::filesystem::path dir = out ? out : bin ? std::filesystem::path(bin) / "test-output" : "test-output";
    std::filesystem::create_directories(dir);
    return dir;
}

// Holds the far end of each channel whose near end the view owns, so a test plays the connection's
// part. The base class brings the vault that the host is written to.
class SshViewLooks : public testing::VaultTest {
protected:
    // Can run more than once in a test, as the theme loop does: each call puts a new vault
    // context, host id, set of channel ends and window in place of the earlier ones.
    void start(WindowAppearance appearance, bool remote_autocomplete)
    {
        primitives::register_widget_actions();
        primitives::install_tab_focus(t.app());
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), appearance);
        // The inherited context is let go before one made with this app takes over. The app's
        // global and the fixture then share ownership of it, so the view and the test work on the
        // same vault.
        context.reset();
        shared_context = std::shared_ptr<VaultContext>(make_context(&t.app()).release());
        t.app().set_global(AppVaultContext { shared_context });
        SshHost host;
        host.name = "build-box";
        host.hostname = "10.1.2.3";
        host.port = 22;
        host.auth.value = SshHostAuth::Password { "dev", SecretString("pw") };
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { VaultItemKind::SshHost, std::nullopt,
                                                                       json::to_value(host) } } };
        ASSERT_TRUE(write_vault_item(*shared_context, batch).has_value());
        // The host went in without an id, which makes it a new item; the write leaves the id it
        // was given in the batch. It is read only after the write is known to have succeeded.
        host_id = *std::get<VaultItemWrite::Upsert>(batch[0].change).id;

        // States and the stream's end travel to the view; the host-key and companion answers
        // travel back. The answers are plain bytes, checked in the companion test.
        auto [u_tx, u_rx] = channel<SshConnectionState>();
        auto [k_tx, k_rx] = channel<uint8_t>();
        auto [c_tx, c_rx] = channel<uint8_t>();
        auto [e_tx, e_rx] = channel<StreamEnded>();
        updates = std::move(u_tx);
        host_key_answers = std::move(k_rx);
        companion_answers = std::move(c_rx);
        stream_end = std::move(e_tx);
        auto runtime = term_ui::create_terminal_runtime(std::make_unique<QuietBackend>(), term::Config {},
                                                        term_ui::TerminalSize { 8, 17, 80, 24 }, {}, std::nullopt);
        auto rt = std::make_shared<std::optional<term_ui::TerminalRuntime>>(std::move(runtime));
        // The factory moves the runtime out of the shared optional, so it can serve one call only;
        // a second would get a moved-from runtime.
        auto terminal = t.app().new_entity<term_ui::TerminalView>(
            [&] { return term_ui::TerminalView(std::move(**rt), term_ui::TerminalAppearance::default_appearance()); });
        SshTerminalViewArgs args;
        args.terminal_view = terminal;
        args.updates = std::move(u_rx);
        args.stream_end = std::move(e_rx);
        args.host_label = std::make_shared<std::string>("10.1.2.3:22");
        args.host_name = "build-box";
        args.hostname = "10.1.2.3";
        args.host_id = host_id;
        args.host_key_decisions = std::move(k_tx);
        args.companion_decisions = std::move(c_tx);
        args.remote_autocomplete_enabled = remote_autocomplete;
        // The arguments are moved into the view when the window builds its root. The shared
        // pointer keeps them alive until then and lets the closure be copied without copying them.
        auto shared_args = std::make_shared<SshTerminalViewArgs>(std::move(args));
        handle = t.open_window<SshTerminalView>({ 800, 640 }, [shared_args](ui::Window&, ui::App& app) {
            return app.new_entity<SshTerminalView>(
                [&](ui::Context<SshTerminalView>& cx) { return SshTerminalView(std::move(*shared_args), cx); });
        });
        window = handle->window(t.app());
    }
    // Delivers one state with no time passing, so what shows afterwards is the view's first
    // reaction, before animations move on.
    void send(SshConnectionState state)
    {
        updates.send(std::move(state));
        settle();
    }
    // The clock moves first so that due timers run in the same step. A draw can itself start work,
    // so that work is run and a second draw brings its result to the screen.
    void settle(ui::Duration by = 0ms)
    {
        t.advance_clock(by);
        t.run_until_parked();
        t.draw(*window);
        t.run_until_parked();
        t.draw(*window);
    }
    const SshTerminalView& view() { return handle->root_entity()->read(t.app()); }
    bool shown(std::string_view text) { return t.find_text(*window, text).has_value(); }
    // Aims at the middle of the label, which lies inside the button around it, then gives the
    // click's effects 300 ms. The text must be in the latest frame, so settle before clicking.
    void click(std::string_view text)
    {
        auto b = t.find_text(*window, text);
        ASSERT_TRUE(b) << "not drawn: " << text;
        t.simulate_click(*window, { b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2 });
        settle(300ms);
    }
    void screenshot(const std::string& name) { t.capture_frame(*window).save_png((looks_output_dir() / (name + ".png")).string()); }

    // Declared first and therefore destroyed last: the window handle, the channel ends and the
    // vault context below are gone before the app is.
    ui::test::TestApp t;
    std::shared_ptr<VaultContext> shared_context;
    Uuid host_id;
    Sender<SshConnectionState> updates;
    Receiver<uint8_t> host_key_answers, companion_answers;
    Sender<StreamEnded> stream_end;
    std::optional<ui::WindowHandle<SshTerminalView>> handle;
    // Points to a window that the app owns. It is set by `start` and has to be cleared when the
    // handle is given up.
    ui::Window* window = nullptr;
};

// One connection walks through its steps to a failure, once in each theme; the trace names the
// theme, since both rounds fail on the same lines.
TEST_F(SshViewLooks, ConnectingFailedAndFadeInBothThemes)
{
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        std::string theme = appearance == WindowAppearance::Dark ? "dark" : "light";
        SCOPED_TRACE(theme);
        start(appearance, true);
        send(ssh_state::Authenticated {});
        // Time passes before the picture so that it does not catch the step animations at their
        // first frame.
        settle(320ms);
        EXPECT_TRUE(shown("Establishing Connection"));
        EXPECT_TRUE(shown("Validating credentials"));
        screenshot("ssh-overlay-connecting-" + theme);
        send(ssh_state::AutocompleteInstalling {});
        settle(200ms);
        EXPECT_TRUE(shown("Installing remote autocomplete support"));
        screenshot("ssh-overlay-companion-step-" + theme);
        // The same card turns from progress to failure without a new view, and the Reconnect
        // button comes with it.
        send(ssh_state::Failed { "authentication failed for dev@10.1.2.3" });
        settle(100ms);
        EXPECT_TRUE(shown("Connection Failed"));
        EXPECT_TRUE(shown("Reconnect"));
        screenshot("ssh-overlay-failed-" + theme);
        // Both are dropped together, so nothing refers to this round's window when the next
        // `start` opens another.
        handle.reset();
        window = nullptr;
    }
}

TEST_F(SshViewLooks, OverlayFadesAfterConnectAndReturnsOnClose)
{
    start(WindowAppearance::Dark, false);
    // Connected does not remove the card at once: 100 ms later it is still drawn, now with its
    // last step's text.
    send(ssh_state::Connected {});
    settle(100ms);
    EXPECT_TRUE(shown("Establishing Connection"));
    EXPECT_TRUE(shown("Connection established"));
    // Fifty steps of 16 ms make 800 ms. The time is given in frame-sized steps, each one drawn, so
    // the fade runs as it would on a screen instead of jumping to its end.
    for (int i = 0; i < 50; ++i)
        settle(16ms);
    EXPECT_FALSE(shown("Establishing Connection")); // faded: the terminal alone
    // The end arrives on its own channel and carries no text; the view itself turns it into the
    // failed card with the closing message. The 20 steps below give it 320 ms to come back.
    stream_end.send(StreamEnded {});
    for (int i = 0; i < 20; ++i) // the overlay fades back in
        settle(16ms);
    EXPECT_TRUE(shown("Connection Failed"));
    EXPECT_TRUE(shown("SSH connection closed."));
}

// Two SSH tabs of one window, drawn one at a time as the tab manager draws the active tab.
struct TwoTabs {
    std::vector<ui::AnyView> tabs;
    size_t active = 0;
    // Only the active tab is in the drawn tree, so a hidden one keeps its state without being
    // drawn. `active` must be a valid index into `tabs`.
    ui::AnyElement render(ui::Window&, ui::Context<TwoTabs>&) { return ui::div().size_full().child(ui::view_element(tabs[active])); }
};

// An SSH view of its own (the host of `start` is not needed: no button is pressed), fed through `updates`.
ui::Entity<SshTerminalView> new_ssh_view(ui::App& app, Sender<SshConnectionState>& updates, std::vector<std::any>& keep)
{
    auto [u_tx, u_rx] = channel<SshConnectionState>();
    auto [k_tx, k_rx] = channel<uint8_t>();
    auto [c_tx, c_rx] = channel<uint8_t>();
    auto [e_tx, e_rx] = channel<StreamEnded>();
    updates = std::move(u_tx);
    // The test never reads these ends but they must outlive this function, so the caller's `keep`
    // holds them. `std::any` takes only copyable values, hence the shared pointers around them.
    keep.emplace_back(std::make_shared<Receiver<uint8_t>>(std::move(k_rx)));
    keep.emplace_back(std::make_shared<Receiver<uint8_t>>(std::move(c_rx)));
    keep.emplace_back(std::make_shared<Sender<StreamEnded>>(std::move(e_tx)));
    auto runtime = term_ui::create_terminal_runtime(std::make_unique<QuietBackend>(), term::Config {},
                                                    term_ui::TerminalSize { 8, 17, 80, 24 }, {}, std::nullopt);
    auto rt = std::make_shared<std::optional<term_ui::TerminalRuntime>>(std::move(runtime));
    SshTerminalViewArgs args;
    args.terminal_view = app.new_entity<term_ui::TerminalView>(
        [&] { return term_ui::TerminalView(std::move(**rt), term_ui::TerminalAppearance::default_appearance()); });
    args.updates = std::move(u_rx);
    args.stream_end = std::move(e_rx);
    args.host_label = std::make_shared<std::string>("10.1.2.4:22");
    args.host_name = "other";
    args.hostname = "10.1.2.4";
    // The host id and the completion flag keep their defaults, so a test must not press a button
    // here that needs the stored host.
    args.host_key_decisions = std::move(k_tx);
    args.companion_decisions = std::move(c_tx);
    return app.new_entity<SshTerminalView>([&](ui::Context<SshTerminalView>& cx) { return SshTerminalView(std::move(args), cx); });
}

// Each SSH tab keeps its own overlay fade and step animations: a connected tab switched to from a connecting one
// shows no card, not even for a frame, and a new connecting tab shows its card at once, at full opacity, rather than
// fading it in from the connected tab's faded state.
TEST_F(SshViewLooks, TabsOfOneWindowFadeApart)
{
    primitives::register_widget_actions();
    install_app_asset_source(t.app());
    testing::install_theme(t.app(), WindowAppearance::Dark);
    // Keeps the unused channel ends of all three views for the whole test.
    std::vector<std::any> keep;
    Sender<SshConnectionState> connecting_updates, connected_updates, fresh_updates;
    auto connecting = new_ssh_view(t.app(), connecting_updates, keep);
    auto connected = new_ssh_view(t.app(), connected_updates, keep);
    auto tabs = t.open_window<TwoTabs>({ 800, 640 }, [&](ui::Window&, ui::App& app) {
        // Index 0 is the connected tab and index 1 the connecting one; the `show` calls below rely
        // on this order.
        return app.new_entity<TwoTabs>([&] { return TwoTabs { { ui::AnyView(connected), ui::AnyView(connecting) }, 0 }; });
    });
    ui::Window& w = *tabs.window(t.app());
    // Draws once, unlike `settle`. A card that flashed for a single frame would be gone after a
    // second draw, and the test would miss it.
    auto frame = [&](ui::Duration by) {
        t.advance_clock(by);
        t.run_until_parked();
        t.draw(w);
    };
    // Switches with no time passing, so the check that follows sees the very first frame of the
    // tab brought to the front.
    auto show = [&](size_t i) {
        (void)tabs.root_entity()->update(t.app(), [&](TwoTabs& v, ui::Context<TwoTabs>& cx) {
            v.active = i;
            cx.notify();
        });
        frame(0ms);
    };
    auto card = [&] { return t.find_text(w, "Establishing Connection").has_value(); };
    connected_updates.send(ssh_state::Connected {});
    // 800 ms in drawn steps, enough for the connected tab's card to fade fully before the
    // switching starts.
    for (int i = 0; i < 50; ++i)
        frame(16ms);
    ASSERT_FALSE(card()) << "the connected tab's card has faded";
    // The connecting view has been sent no state, which shows that the card is there from the
    // start and waits for no update.
    show(1);
    EXPECT_TRUE(card()) << "a connecting tab shows its card at once";
    frame(16ms);
    EXPECT_TRUE(card());
    // Going back must find the faded state of tab 0 as it was left. A fade shared by the window
    // would carry over the visible card of tab 1.
    show(0);
    EXPECT_FALSE(card()) << "the connected tab flashes the connecting tab's card";
    frame(16ms);
    EXPECT_FALSE(card());

    // A third tab opened while the connected one is in front: its card is there from its first frame.
    auto fresh = new_ssh_view(t.app(), fresh_updates, keep);
    (void)tabs.root_entity()->update(t.app(), [&](TwoTabs& v, ui::Context<TwoTabs>&) { v.tabs[1] = ui::AnyView(fresh); });
    // The new view took index 1 while index 0 was in front, so this is the first time it is drawn.
    show(1);
    EXPECT_TRUE(card()) << "a new tab fades its card in";
}

// One view is asked three times in a row, with different kinds of question. Byte 1 means continue
// without the companion, and byte 2 means never ask again.
TEST_F(SshViewLooks, CompanionAnswers)
{
    start(WindowAppearance::Dark, true);
    send(ssh_state::Authenticated {});
    send(ssh_state::CompanionInstallOffer { "0.1.3" });
    settle(300ms);
    ASSERT_TRUE(shown("Install Shell Companion"));
    // A first install has nothing to compare with, so the row for the installed version is left
    // out.
    EXPECT_FALSE(shown("Installed Version"));
    screenshot("ssh-companion-dialog-dark");
    click("Continue without");
    EXPECT_EQ(companion_answers.try_recv(), uint8_t(1));
    EXPECT_FALSE(companion_answers.try_recv()); // the close sends nothing more

    // This state carries the error, the offered version 0.1.3 and the installed one 0.1.2; having
    // the last is what brings the Installed Version row.
    send(ssh_state::CompanionUpdateFailed { "exit status 1", "0.1.3", std::string("0.1.2") });
    settle(300ms);
    ASSERT_TRUE(shown("Shell Companion Update Failed"));
    EXPECT_TRUE(shown("Installed Version"));
    EXPECT_TRUE(shown("Retry"));
    // This button does two things: it answers the waiting connection with 2, and it writes the
    // preference to the host found through the view's host id.
    click("Never ask again");
    EXPECT_EQ(companion_answers.try_recv(), uint8_t(2));
    EXPECT_EQ(t.app().global<VaultItems>().hosts()[0].record.companion_prompt_policy, SshCompanionPromptPolicy::Never);

    // The question opens although the host now says Never: the view shows what it is sent, and the
    // stored preference does not hold it back.
    send(ssh_state::CompanionInstallFailed { "no space", "0.1.3" });
    settle(300ms);
    ASSERT_TRUE(shown("Shell Companion Install Failed"));
    t.simulate_keystrokes(*window, "escape");
    settle(300ms);
    EXPECT_EQ(companion_answers.try_recv(), uint8_t(1)); // dismissed: continue without
}

// The bell character at the end of the reported name is removed before the name is stored; the
// icon is stored as it came.
TEST_F(SshViewLooks, HostMetadataIsStoredBounded)
{
    start(WindowAppearance::Dark, false);
    send(ssh_state::HostMetadataDetected { std::string("Debian GNU/Linux 12\x07"), std::string("os/debian") });
    // Refers to the record inside the global's list, so it is read before the next state is sent
    // and not after.
    const SshHost& host = t.app().global<VaultItems>().hosts()[0].record;
    EXPECT_EQ(host.os, "Debian GNU/Linux 12");
    EXPECT_EQ(host.icon, "os/debian");
    // The second report equals the cleaned text already stored. The counter would rise if the view
    // compared against the raw report or wrote without comparing.
    uint64_t changes = shared_context->items_changes();
    send(ssh_state::HostMetadataDetected { std::string("Debian GNU/Linux 12"), std::string("os/debian") });
    EXPECT_EQ(shared_context->items_changes(), changes); // nothing new: nothing written
}

// Uses a new app for each theme and draws the list without a terminal, so the picture depends only
// on the properties set here.
TEST(CompletionPopupLook, Screenshot)
{
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        ui::test::TestApp t;
        install_app_asset_source(t.app());
        testing::install_theme(t.app(), appearance);
        term_ui::CompletionListProps props;
        // The description is optional: one item has it and the others do not, which puts both row
        // forms in one picture.
        auto add = [&](std::string name, term_ui::SuggestionKind kind, std::optional<std::string> description) {
            term_ui::CompletionItem item;
            item.name = std::move(name);
            item.kind = kind;
            item.description = std::move(description);
            props.items.push_back(std::move(item));
        };
        add("checkout", term_ui::SuggestionKind::Subcommand, "Switch branches or restore working tree files");
        add("cherry-pick", term_ui::SuggestionKind::Subcommand, std::nullopt);
        add("--help", term_ui::SuggestionKind::Option, std::nullopt);
        add("src", term_ui::SuggestionKind::Folder, std::nullopt);
        add("README.md", term_ui::SuggestionKind::File, std::nullopt);
        // The bounds equal the scene's 520 by 320, so the list is placed against the real edges.
        // Five items stay under the limit of six rows, so all of them fit.
        props.view_bounds = { { 0, 0 }, { 520, 320 } };
        props.anchor_x = 64;
        props.anchor_bottom = 40;
        props.line_height = 17;
        props.max_rows = 6;
        auto handle = t.open_scene([&](ui::Window& w) {
            // The backdrop's lightness is 0.08 for dark and 0.97 for light, standing in place of
            // the terminal behind the popup.
            return ui::div().size_full().relative().bg(ui::Hsla { 0, 0, appearance == WindowAppearance::Dark ? 0.08f : 0.97f, 1 })
                .child(render_completion_list(props, w, t.app()));
        }, { 520, 320 });
        ui::Window* window = handle.window(t.app());
        t.draw(*window);
        EXPECT_TRUE(t.find_text(*window, "checkout"));
        t.capture_frame(*window).save_png(
            (looks_output_dir() / (std::string("completion-popup-") + (appearance == WindowAppearance::Dark ? "dark" : "light") + ".png")).string());
    }
}

} // namespace
} // namespace vh::app
