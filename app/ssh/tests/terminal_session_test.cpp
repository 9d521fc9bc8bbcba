#include "app/ssh/terminal_session.h"
#include "ssh_fixture.h"
#include "terminal_ui/grid_text/grid_text.h"

#include <thread>

namespace vh::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template<typename T>
std::optional<SshConnectionState> wait_for_state(Receiver<SshConnectionState>& rx, std::vector<size_t>& seen,
                                                 std::chrono::milliseconds limit = 20s)
{
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        auto state = rx.recv_for(deadline - Clock::now());
        if (!state)
            return std::nullopt;
        seen.push_back(state->index());
        if (std::holds_alternative<T>(*state))
            return state;
    }
    return std::nullopt;
}

bool screen_contains(term_ui::TerminalRuntime& runtime, std::string_view text)
{
    for (uint64_t row = 0; row < runtime.size().rows; ++row)
        if (term_ui::grid_row_text(runtime.shared(), row).find(text) != std::string::npos)
            return true;
    return false;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s)
{
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// A tab of 80×24 cells of 8×16 px that looks for two commands on the host and leaves remote autocomplete off.
TerminalSessionRequest tab_request(const test::Sshd& sshd, std::vector<core::KnownHostEntry> known)
{
    auto request = test::terminal_request(sshd, std::move(known));
    request.size = { 8, 16, 80, 24 };
    request.remote_autocomplete_enabled = false;
    request.candidate_commands = { "git", "not-a-command-here" };
    return request;
}

TEST(TerminalSession, ConfigurationAndSessionKeys)
{
    const core::auth::Password auth { "u", test::secret("p") };
    auto config = build_ssh_session_config("h", 2200, auth, {});
    EXPECT_EQ(config.keepalive_interval_secs, 3u);
    EXPECT_EQ(config.keepalive_max, 1u);
    EXPECT_EQ(config.generation, 0u);
    EXPECT_EQ(config.cols, 80);
    EXPECT_EQ(config.rows, 24);
    EXPECT_EQ(config.port, 2200);
    EXPECT_TRUE(config.interactive);
    EXPECT_EQ(config.session_key.size(), 36u);
    EXPECT_EQ(config.session_key[14], '4');
    EXPECT_NE(config.session_key, build_ssh_session_config("h", 2200, auth, {}).session_key);

    EXPECT_EQ(pixel_extent(8.5f, 80), 680u);
    EXPECT_EQ(pixel_extent(17.f, 24), 408u);
    EXPECT_EQ(pixel_extent(-1.f, 24), 0u);
    EXPECT_EQ(pixel_extent(8.f, 0), 0u);
    EXPECT_EQ(pixel_extent(1e30f, 10), UINT32_MAX);
}

TEST(TerminalSession, EndToEndThroughTheRuntime)
{
    auto sshd = test::start_sshd();
    ASSERT_TRUE(sshd);
    auto tab = test::open_terminal_tab(tab_request(*sshd, {}));
    std::vector<size_t> seen;

    auto first = tab->updates.recv_for(5s);
    ASSERT_TRUE(first && std::holds_alternative<ssh_state::Connecting>(*first));

    // A host without a saved key: the question reaches the view and the test answers it.
    auto prompt = wait_for_state<ssh_state::HostKeyPrompt>(tab->updates, seen);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(std::get<ssh_state::HostKeyPrompt>(*prompt).prompt.port, sshd->server->port());
    tab->host_key_answers.send(0);
    ASSERT_TRUE(wait_for_state<ssh_state::Connected>(tab->updates, seen));

    auto& runtime = tab->session->runtime;
    runtime.write({ 'e', 'c', 'h', 'o', ' ', 'h', 'e', 'l', '\'', '\'', 'l', 'o', '-', 'm', 'a', 'r', 'k', '\n' });
    EXPECT_TRUE(wait_until([&] { return screen_contains(runtime, "hello-mark"); })) << "no echo on the screen";

    runtime.resize({ 8, 16, 100, 30 });
    std::string stty = "stty size\n";
    runtime.write({ stty.begin(), stty.end() });
    EXPECT_TRUE(wait_until([&] { return screen_contains(runtime, "30 100"); })) << "resize did not reach the pty";

    // Discovery: operating system, directories and commands.
    auto meta = wait_for_state<ssh_state::HostMetadataDetected>(tab->updates, seen);
    ASSERT_TRUE(meta);
    EXPECT_TRUE(std::get<ssh_state::HostMetadataDetected>(*meta).os.has_value());
    auto& context = *tab->session->context;
    ASSERT_TRUE(wait_until([&] { return context.snapshot().commands.has_value(); }));
    auto snap = context.snapshot();
    EXPECT_TRUE(snap.cwd.has_value() && snap.cwd->starts_with("/")); // sshd starts in the account's own home
    EXPECT_EQ(snap.env.at("HOME"), sshd->server->home().string());
    const auto& commands = *snap.commands;
    EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
    EXPECT_EQ(std::adjacent_find(commands.begin(), commands.end()), commands.end());
    EXPECT_TRUE(std::binary_search(commands.begin(), commands.end(), "sh"));
    EXPECT_FALSE(std::binary_search(commands.begin(), commands.end(), "not-a-command-here"));

    auto& backend = static_cast<SshTerminalBackend&>(runtime.backend());
    EXPECT_TRUE(backend.is_remote());
    EXPECT_EQ(backend.working_directory(), snap.cwd);
    auto completion = backend.completion_context();
    EXPECT_EQ(completion.kind, term_ui::CompletionBackendKind::Ssh);
    EXPECT_TRUE(completion.generators_supported); // the fixture user's login shell is bash
    EXPECT_EQ(completion.current_process, "bash");
    EXPECT_EQ(completion.current_working_directory, snap.cwd);
    EXPECT_EQ(completion.available_commands, snap.commands);
    EXPECT_TRUE(completion.accepted_suggestions.empty());

    // A completion generator runs on the host in the requested folder, with quoting intact; the sidecar's
    // executor answers on a channel.
    auto executor = backend.command_executor();
    ASSERT_TRUE(executor);
    auto run = [&](term_ui::TerminalAutocompleteExecRequest request) {
        auto answer = (*executor)(std::move(request)).recv_for(60s);
        return answer.value_or(term_ui::TerminalAutocompleteExecResponse { {}, "no answer", -1 });
    };
    std::filesystem::create_directory(sshd->server->home() / "my dir");
    auto result = run({ "sh", { "-c", "printf '%s|%s' \"$(basename \"$PWD\")\" \"$X\"" }, "~/my dir",
                        std::map<std::string, std::optional<std::string>> { { "X", "it's" } }, {} });
    EXPECT_EQ(result.status, 0) << result.stderr_text;
    EXPECT_EQ(result.stdout_text, "my dir|it's");
    auto failing = run({ "sh", { "-c", "echo nope >&2; exit 4" }, {}, {}, {} });
    EXPECT_EQ(failing.status, 4);
    EXPECT_EQ(failing.stderr_text, "nope\n");

    // Closing: the bridge ends and the runtime hears that the session exited.
    backend.shutdown();
    tab->session->bridge.join();
    bool exited = false;
    while (auto event = runtime.events().try_recv())
        if (auto* engine = std::get_if<term_ui::runtime_event::Engine>(&*event))
            exited = exited || std::holds_alternative<term::event::ChildExit>(engine->event);
    EXPECT_TRUE(exited);
    // The tab ends although completion still holds the executor (the helper thread is joined); the executor
    // then answers at once.
    tab->finish();
    auto late = run({ "true", {}, {}, {}, {} });
    EXPECT_EQ(late.status, 1);
    EXPECT_FALSE(late.stderr_text.empty());
}

// A program floods the tab while the terminal is busy (its lock held, as a long frame holds it): the session stops
// reading instead of queueing the output, and the tab catches up and answers once the terminal is free again.
TEST(TerminalSession, FloodWaitsWhileTheTerminalIsBusy)
{
    auto sshd = test::start_sshd();
    ASSERT_TRUE(sshd);
    auto tab = test::open_terminal_tab(tab_request(*sshd, sshd->server->known_hosts()));
    std::vector<size_t> seen;
    ASSERT_TRUE(wait_for_state<ssh_state::Connected>(tab->updates, seen));
    auto& runtime = tab->session->runtime;
    auto& backlog = *tab->session->handle.output_backlog;

    // Half again the bound: enough to hold the session, little for a sanitized engine on a busy machine to catch up on.
    std::string flood = "yes | head -c 6000000; echo flood-$((40+2))\n";
    {
        auto busy = runtime.shared().term_lock.lock();
        runtime.write({ flood.begin(), flood.end() });
        // The bound is reached and the session holds: the unprocessed output stops growing.
        ASSERT_TRUE(wait_until([&] { return backlog.pending() > core::OutputBacklog::high_mark; }, 30s));
        std::this_thread::sleep_for(1500ms);
        EXPECT_LT(backlog.pending(), core::OutputBacklog::high_mark + (3u << 20));
    }
    EXPECT_TRUE(wait_until([&] { return screen_contains(runtime, "flood-42"); }, 240s)) << backlog.pending();
    std::string probe = "echo still-$((1+1))\n";
    runtime.write({ probe.begin(), probe.end() });
    EXPECT_TRUE(wait_until([&] { return screen_contains(runtime, "still-2"); }));
}

TEST(TerminalSession, RejectedHostKeyAndMissingPassphraseFail)
{
    auto sshd = test::start_sshd();
    ASSERT_TRUE(sshd);
    {
        auto tab = test::open_terminal_tab(tab_request(*sshd, {}));
        std::vector<size_t> seen;
        ASSERT_TRUE(wait_for_state<ssh_state::HostKeyPrompt>(tab->updates, seen));
        tab->host_key_answers = {}; // the dialog went away without an answer
        auto failed = wait_for_state<ssh_state::Failed>(tab->updates, seen);
        ASSERT_TRUE(failed);
        tab->session->bridge.join();
        // A refused key never reaches the shell.
        const size_t connected = SshConnectionState(ssh_state::Connected {}).index();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), connected), 0);
    }
    {
        auto dir = sshd->keys.path() / "locked";
        std::filesystem::create_directory(dir);
        auto locked = core::testing::make_client_key(dir, "ed25519", "secret words");
        ASSERT_TRUE(locked.has_value());
        ASSERT_TRUE(sshd->server->authorize(*locked).has_value());
        auto request = tab_request(*sshd, sshd->server->known_hosts());
        request.auth
            = core::auth::Key { sshd->server->user(), test::secret(locked->private_key), std::nullopt, std::nullopt };
        auto tab = test::open_terminal_tab(std::move(request));
        std::vector<size_t> seen;
        auto failed = wait_for_state<ssh_state::Failed>(tab->updates, seen);
        ASSERT_TRUE(failed);
        EXPECT_EQ(std::get<ssh_state::Failed>(*failed).text, passphrase_required_text);
        tab->session->bridge.join();
        // Only the first failure is shown.
        while (auto more = tab->updates.try_recv())
            EXPECT_FALSE(std::holds_alternative<ssh_state::Failed>(*more));
    }
}

TEST(SftpSession, AsksAboutTheHostKeyThenConnectsOnce)
{
    auto sshd = test::start_sshd();
    ASSERT_TRUE(sshd);
    auto session = start_sftp_session(sshd->server->host(), sshd->server->port(), test::key_auth(*sshd), {});
    auto first = session.statuses.recv_for(20s);
    ASSERT_TRUE(first && std::holds_alternative<sftp_event::HostKeyPrompt>(*first));
    session.host_key_answers.send(1);
    auto connected = session.statuses.recv_for(20s);
    ASSERT_TRUE(connected && std::holds_alternative<sftp_event::Connected>(*connected));
    auto listing = core::sftp_request_blocking(session.handle, core::SftpRequest { core::sftp::ListDir { sshd->server->home().string() } });
    EXPECT_TRUE(listing.has_value()) << listing.error().to_string();
    session.handle.commands.send(core::cmd::Close {});
    auto closed = session.statuses.recv_for(20s);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(std::holds_alternative<sftp_event::Closed>(*closed));
    EXPECT_FALSE(session.statuses.recv_for(5s).has_value()); // the bridge ended and closed the channel
}

} // namespace
} // namespace vh::app
