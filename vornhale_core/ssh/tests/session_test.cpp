#include "sshd_helper.h"
#include "test_support.h"
#include "vornhale_core/testing/scripted_server.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <thread>

using namespace vh::core;
using namespace vh::core::test;
using namespace vh::core::testing;


TEST(Session, NonInteractiveReachesPreparedAndClosesOnRequest)
{
    auto sshd = start_sshd();
    auto handle = start_ssh_session(sshd.server->session_config(sshd.key), nullptr);
    std::vector<SshEvent> seen;
    // Non-interactive sessions stop at Prepared; an exec proves the command loop runs.
    auto out = exec_with_stdin(handle, "echo hi").wait();
    if (!out.has_value()) {
        for (auto& e : drain_until_closed(handle))
            if (auto* err = std::get_if<SshError>(&e))
                ADD_FAILURE() << err->text;
    }
    ASSERT_TRUE(out.has_value()) << out.error().to_string();
    EXPECT_EQ(to_text(out->stdout_bytes), "hi\n");
    ASSERT_TRUE(handle.commands.send(cmd::Close {}));
    auto events = drain_until_closed(handle);
    EXPECT_EQ(steps_of(events), (std::vector<ConnectionStep> { ConnectionStep::Connecting, ConnectionStep::Connected,
                                                               ConnectionStep::Authenticated, ConnectionStep::Prepared }));
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
}

TEST(Session, InteractiveShellEchoesAndEndsWhenTheShellExits)
{
    auto sshd = start_sshd();
    auto config = sshd.server->session_config(sshd.key);
    config.interactive = true;
    auto handle = start_ssh_session(std::move(config), nullptr);
    std::vector<SshEvent> seen;
    ASSERT_TRUE(wait_for<SshStatus>(handle, &seen)); // Connecting
    handle.commands.send(cmd::Resize { 100, 30, 0, 0 });
    handle.commands.send(cmd::Data { to_bytes("stty size; echo LANG=$LANG; exit\n") });
    auto events = drain_until_closed(handle);
    std::string output = output_text(events);
    EXPECT_NE(output.find("30 100"), std::string::npos) << output;
    EXPECT_NE(output.find("LANG=C.UTF-8"), std::string::npos) << output;
    auto steps = steps_of(events);
    EXPECT_EQ(steps.back(), ConnectionStep::Ready);
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::RemoteEnded);
    for (const auto& e : events)
        EXPECT_FALSE(std::holds_alternative<SshError>(e));
}

TEST(Session, LargePasteDoesNotDeadlock)
{
    auto sshd = start_sshd();
    auto config = sshd.server->session_config(sshd.key);
    config.interactive = true;
    auto handle = start_ssh_session(std::move(config), nullptr);
    // The PTY echoes the paste while we keep writing: both directions must move at once. (Echo stays on: with
    // echo off sshd answers each write to the PTY with an ignore packet as long as the write, which can pass
    // the 256 KiB packet limit of libssh when the PTY takes large writes.)
    handle.commands.send(cmd::Data { to_bytes("cat > /dev/null; exit\n") });
    std::string line(1000, 'x');
    line += "\n";
    Bytes paste;
    for (int i = 0; i < 4000; ++i)
        paste.insert(paste.end(), line.begin(), line.end());
    handle.commands.send(cmd::Data { paste });
    handle.commands.send(cmd::Data { Bytes { 4 } }); // ^D ends cat
    auto events = drain_until_closed(handle, std::chrono::seconds(40));
    for (auto& e : events)
        if (auto* err = std::get_if<SshError>(&e))
            ADD_FAILURE() << err->text;
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::RemoteEnded);
}

// Session threads are detached: one still closing its connection when the program exits must finish before
// OpenSSL frees itself, or its state leaks (reported under the address sanitizer) or it touches freed memory.
TEST(SessionDeathTest, ExitingWhileSessionsCloseIsClean)
{
    // The child starts afresh instead of being forked from a process whose server threads may hold the allocator's
    // lock at that moment: a forked child inherits it locked and hangs on its first allocation.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto sshd = start_sshd();
    EXPECT_EXIT(
        {
            std::vector<SshSessionHandle> handles;
            for (int i = 0; i < 4; ++i) {
                auto config = sshd.server->session_config(sshd.key);
                config.interactive = false;
                config.session_key = "exit-" + std::to_string(i);
                handles.push_back(start_ssh_session(std::move(config), nullptr));
            }
            for (auto& handle : handles)
                if (!exec_with_stdin(handle, "true").wait())
                    std::_Exit(3);
            handles.clear(); // each session now closes on its own thread
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Quitting while sessions are open, one of them still waiting for a silent server's greeting: every session
// closes at once on its own thread, so the exit is not held up by the slowest one.
TEST(SessionDeathTest, QuittingClosesOpenSessionsTogether)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // as above
    auto sshd = start_sshd();
    auto silent = ScriptedSshServer::start({ .silent = true });
    ASSERT_TRUE(silent.has_value());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            auto* handles = new std::vector<SshSessionHandle>; // still open at exit
            for (int i = 0; i < 3; ++i) {
                auto config = sshd.server->session_config(sshd.key);
                config.interactive = i == 0;
                config.session_key = "quit-" + std::to_string(i);
                handles->push_back(start_ssh_session(std::move(config), nullptr));
            }
            for (size_t i = 1; i < handles->size(); ++i)
                if (!exec_with_stdin((*handles)[i], "true").wait())
                    std::_Exit(3);
            auto hanging = (*silent)->session_config();
            hanging.session_key = "quit-silent";
            handles->push_back(start_ssh_session(std::move(hanging), nullptr));
            if (!wait_for<SshStatus>(handles->back()))
                std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Well below the time-outs any of the sessions would otherwise run into (20 s connecting), though the child
    // starts its own servers again.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(Session, HostKeyQuestions)
{
    auto sshd = start_sshd();
    const auto trusted = sshd.server->known_hosts().front();
    struct Case {
        const char* name;
        std::vector<KnownHostEntry> known;
        uint8_t answer;
        bool expect_prompt;
        std::optional<std::string> previous;
        bool expect_ready;
    };
    auto changed = trusted;
    changed.fingerprint = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    auto other_type = trusted;
    other_type.key_type = "ecdsa-sha2-nistp256";
    const Case cases[] = {
        { "trusted", { trusted }, 0, false, std::nullopt, true },
        { "unknown, accepted once", {}, 0, true, std::nullopt, true },
        { "unknown, accepted and saved", {}, 1, true, std::nullopt, true },
        { "unknown, rejected", {}, 2, true, std::nullopt, false },
        { "any other answer rejects", {}, 7, true, std::nullopt, false },
        { "changed", { changed }, 2, true, changed.fingerprint, false },
        { "known only with another type is unknown", { other_type }, 2, true, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = sshd.server->session_config(sshd.key);
        config.known_hosts = c.known;
        auto handle = start_ssh_session(std::move(config), nullptr);
        std::vector<SshEvent> seen;
        if (c.expect_prompt) {
            auto prompt = wait_for<SshHostKeyPrompt>(handle, &seen);
            ASSERT_TRUE(prompt);
            EXPECT_EQ(prompt->fingerprint, trusted.fingerprint);
            EXPECT_EQ(prompt->key_type, "ssh-ed25519");
            EXPECT_EQ(prompt->port, trusted.port);
            EXPECT_EQ(prompt->previous_fingerprint, c.previous);
            // Commands other than the answer wait for the shell (a non-interactive session has none to type in).
            handle.commands.send(cmd::Data { to_bytes("lost") });
            handle.commands.send(cmd::HostKeyDecision { c.answer });
        }
        if (c.expect_ready) {
            auto out = exec_with_stdin(handle, "true").wait();
            EXPECT_TRUE(out.has_value());
            handle.commands.send(cmd::Close {});
        }
        auto events = drain_until_closed(handle);
        ASSERT_TRUE(close_reason(events));
        EXPECT_EQ(close_reason(events)->kind,
                  c.expect_ready ? CloseReason::Kind::Requested : CloseReason::Kind::Failed);
        for (const auto& e : events)
            EXPECT_FALSE(std::holds_alternative<SshHostKeyPrompt>(e) && !c.expect_prompt);
    }
}

// A host imported with only one of its key types (OpenSSH's known_hosts often holds just the ECDSA key) proves that
// key: the key exchange asks for it first, so there is no question at all.
TEST(Session, KnownKeyTypeIsPreferredInTheKeyExchange)
{
    auto sshd = start_sshd({ .host_key_types = { "ed25519", "ecdsa", "rsa" }, .extra_config = {} });
    ASSERT_TRUE(sshd.server);
    for (const auto& entry : sshd.server->known_hosts()) {
        SCOPED_TRACE(entry.key_type);
        auto config = sshd.server->session_config(sshd.key);
        config.known_hosts = { entry };
        auto handle = start_ssh_session(std::move(config), nullptr);
        bool authenticated = false;
        while (auto event = next_event(handle)) {
            if (std::holds_alternative<SshHostKeyPrompt>(*event)) {
                ADD_FAILURE() << "asked about the host key";
                handle.commands.send(cmd::HostKeyDecision { 2 });
                break;
            }
            auto* status = std::get_if<SshStatus>(&*event);
            if (status && status->step == ConnectionStep::Authenticated) {
                authenticated = true;
                break;
            }
            if (std::holds_alternative<SshClosed>(*event))
                break;
        }
        EXPECT_TRUE(authenticated);
        handle.commands.send(cmd::Close {});
        drain_until_closed(handle);
    }
}

// Input typed before the shell opens, while connecting and while the host-key or passphrase question waits, reaches
// the shell once it opens, in the order typed.
TEST(Session, TypeAheadThroughEveryStepOfConnecting)
{
    auto sshd = start_sshd();
    auto passphrase_key = make_client_key(sshd.keys->path(), "ed25519", "pw");
    ASSERT_TRUE(passphrase_key.has_value());
    ASSERT_TRUE(sshd.server->authorize(*passphrase_key).has_value());
    auto config = sshd.server->session_config(*passphrase_key);
    config.interactive = true;
    config.known_hosts.clear();
    auto handle = start_ssh_session(std::move(config), nullptr);
    handle.commands.send(cmd::Data { to_bytes("echo one") });
    ASSERT_TRUE(wait_for<SshHostKeyPrompt>(handle));
    handle.commands.send(cmd::Data { to_bytes("-two") });
    handle.commands.send(cmd::HostKeyDecision { 0 });
    ASSERT_TRUE(wait_for<SshPassphraseRequired>(handle));
    handle.commands.send(cmd::Data { to_bytes("-thr''ee") });
    handle.commands.send(cmd::Data { to_bytes("; exit\n") });
    handle.commands.send(cmd::PassphraseReply { SecretBytes::from_text("pw"), false });
    auto events = drain_until_closed(handle);
    std::string output = output_text(events);
    EXPECT_NE(output.find("one-two-three"), std::string::npos) << output;
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::RemoteEnded);
    int passphrase_questions = 0;
    for (const auto& e : events)
        passphrase_questions += std::holds_alternative<SshPassphraseRequired>(e);
    EXPECT_EQ(passphrase_questions, 0) << "typed input asked the question again";
}

// A server that resets the connection during the key exchange: the session fails at once with the reason, well
// before the connect time limit.
TEST(Session, KeyExchangeBrokenOffFailsWithItsReason)
{
    auto server = BannerResetServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    SshSessionConfig config;
    config.session_key = "kex-reset";
    config.host = "127.0.0.1";
    config.port = (*server)->port();
    config.auth = auth::Password { "u", SecretBytes::from_text("p") };
    config.interactive = true;
    config.connect_timeout = std::chrono::seconds(5);
    auto started = std::chrono::steady_clock::now();
    auto handle = start_ssh_session(std::move(config), nullptr);
    auto events = drain_until_closed(handle, std::chrono::seconds(20));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(close_reason(events)) << "no end within 20 s";
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Failed);
    EXPECT_NE(close_reason(events)->text.find("was closed while connecting"), std::string::npos)
        << close_reason(events)->text;
    EXPECT_LT(took, std::chrono::seconds(3)) << "the reset was waited out, not noticed";
    EXPECT_GE((*server)->resets(), 1);
}

// A Close ends the connection itself, not only the shell: the server sees the disconnect.
TEST(Session, CloseEndsTheConnection)
{
    auto sshd = start_sshd();
    auto config = sshd.server->session_config(sshd.key);
    config.interactive = true;
    auto handle = start_ssh_session(std::move(config), nullptr);
    handle.commands.send(cmd::Data { to_bytes("echo rea''dy\n") });
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (output.find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        if (auto o = wait_for<SshOutput>(handle, nullptr, 15s))
            output += to_text(o->bytes);
    ASSERT_NE(output.find("ready"), std::string::npos);
    EXPECT_EQ(sshd.server->connections(), 1);
    handle.commands.send(cmd::Close {});
    auto events = drain_until_closed(handle);
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
    deadline = std::chrono::steady_clock::now() + 10s;
    while (sshd.server->connections() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sshd.server->connections(), 0) << "the connection outlived the Close";
}

TEST(Session, CloseWhileAQuestionWaits)
{
    auto sshd = start_sshd();
    auto passphrase_key = make_client_key(sshd.keys->path(), "ed25519", "pw");
    ASSERT_TRUE(passphrase_key.has_value());
    struct Case {
        const char* name;
        bool unknown_host;
    };
    for (const Case c : { Case { "host key", true }, Case { "passphrase", false } }) {
        SCOPED_TRACE(c.name);
        auto config = sshd.server->session_config(*passphrase_key);
        if (c.unknown_host)
            config.known_hosts.clear();
        auto handle = start_ssh_session(std::move(config), nullptr);
        if (c.unknown_host)
            ASSERT_TRUE(wait_for<SshHostKeyPrompt>(handle));
        else
            ASSERT_TRUE(wait_for<SshPassphraseRequired>(handle));
        handle.commands.send(cmd::Close {});
        auto events = drain_until_closed(handle, std::chrono::seconds(5));
        ASSERT_TRUE(close_reason(events));
        EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
    }
}

TEST(Session, DroppedSendersDuringHostKeyQuestionReject)
{
    auto sshd = start_sshd();
    auto config = sshd.server->session_config(sshd.key);
    config.known_hosts.clear();
    auto handle = start_ssh_session(std::move(config), nullptr);
    ASSERT_TRUE(wait_for<SshHostKeyPrompt>(handle));
    handle.commands = {};
    auto events = drain_until_closed(handle);
    ASSERT_TRUE(close_reason(events));
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Failed);
}

TEST(Session, UnresolvableHostFailsAfterConnecting)
{
    SshSessionConfig config;
    config.session_key = "unresolvable";
    config.host = "no-such-host.invalid";
    config.auth = auth::Password { "u", SecretBytes::from_text("p") };
    auto handle = start_ssh_session(std::move(config), nullptr);
    auto events = drain_until_closed(handle);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(steps_of(events), std::vector<ConnectionStep> { ConnectionStep::Connecting });
    auto* error = std::get_if<SshError>(&events[1]);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->text.empty());
    EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Failed);
    EXPECT_EQ(close_reason(events)->text, error->text);
}

TEST(Session, ConnectTimesOutAndHonoursCloseWhileConnecting)
{
    auto silent = ScriptedSshServer::start({ .silent = true });
    ASSERT_TRUE(silent.has_value());
    {
        auto config = (*silent)->session_config();
        config.connect_timeout = std::chrono::milliseconds(500);
        auto handle = start_ssh_session(std::move(config), nullptr);
        auto events = drain_until_closed(handle);
        ASSERT_TRUE(close_reason(events));
        EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Failed);
        EXPECT_NE(close_reason(events)->text.find("timed out"), std::string::npos);
    }
    {
        auto handle = start_ssh_session((*silent)->session_config(), nullptr);
        ASSERT_TRUE(wait_for<SshStatus>(handle));
        handle.commands.send(cmd::Close {});
        auto events = drain_until_closed(handle, std::chrono::seconds(5));
        ASSERT_TRUE(close_reason(events));
        EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::Requested);
    }
}

TEST(Session, NewerGenerationSilencesOlder)
{
    auto sshd = start_sshd();
    auto config = sshd.server->session_config(sshd.key);
    auto key = config.session_key;
    config.generation = 5;
    auto newer = start_ssh_session(config, nullptr);
    config.generation = 3;
    auto older = start_ssh_session(config, nullptr);
    older.commands.send(cmd::Close {});
    // The older session emits nothing at all, not even Closed; its event channel just ends.
    EXPECT_FALSE(older.events->recv_for(std::chrono::seconds(5)).has_value());
    auto out = exec_with_stdin(newer, "true").wait();
    EXPECT_TRUE(out.has_value());
    newer.commands.send(cmd::Close {});
    auto events = drain_until_closed(newer);
    ASSERT_TRUE(close_reason(events));
}

TEST(Session, RequestsAfterTheSessionEnded)
{
    auto sshd = start_sshd();
    auto handle = start_ssh_session(sshd.server->session_config(sshd.key), nullptr);
    handle.commands.send(cmd::Close {});
    drain_until_closed(handle);
    // The thread drops its receiver right after Closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto sftp = sftp_request_blocking(handle, sftp::Canonicalize { "." });
    ASSERT_FALSE(sftp.has_value());
    EXPECT_EQ(sftp.error().message(), "SSH session is disconnected");
    auto exec = exec_with_stdin(handle, "true").wait();
    ASSERT_FALSE(exec.has_value());
    EXPECT_EQ(exec.error().message(), "SSH session is disconnected");
    auto with_stdin = exec_with_stdin(handle, "cat", to_bytes("x")).wait();
    EXPECT_EQ(with_stdin.error().message(), "stdin remote execution is only available before shell startup");
}

TEST(Session, KeepaliveKeepsALiveServerAndDropsAFrozenOne)
{
    {
        auto sshd = start_sshd();
        auto config = sshd.server->session_config(sshd.key);
        config.keepalive_interval_secs = 1;
        config.keepalive_max = 1;
        auto handle = start_ssh_session(std::move(config), nullptr);
        ASSERT_TRUE(exec_with_stdin(handle, "true").wait().has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_TRUE(exec_with_stdin(handle, "true").wait().has_value());
        // A command that stays silent for several intervals: the server still answers the keepalives.
        auto slow = exec_with_stdin(handle, "sleep 2.2; echo done").wait();
        ASSERT_TRUE(slow.has_value()) << slow.error().to_string();
        EXPECT_EQ(to_text(slow->stdout_bytes), "done\n");
        handle.commands.send(cmd::Close {});
        EXPECT_EQ(close_reason(drain_until_closed(handle))->kind, CloseReason::Kind::Requested);
    }
    {
        auto frozen = ScriptedSshServer::start({ .freeze_after_shell = true });
        ASSERT_TRUE(frozen.has_value());
        auto config = (*frozen)->session_config();
        config.interactive = true;
        config.keepalive_interval_secs = 1;
        config.keepalive_max = 1;
        auto handle = start_ssh_session(std::move(config), nullptr);
        auto events = drain_until_closed(handle, std::chrono::seconds(15));
        ASSERT_TRUE(close_reason(events));
        EXPECT_EQ(close_reason(events)->kind, CloseReason::Kind::RemoteEnded);
    }
}

namespace {

// What a test reader has taken off the event stream; it tells the session what it processed only when asked.
struct OutputReader {
    const SshSessionHandle& handle;
    size_t received = 0;
    std::string tail; // the last bytes received
    std::optional<CloseReason> closed;

    void take(SshEvent& event)
    {
        if (auto* output = std::get_if<SshOutput>(&event)) {
            received += output->bytes.size();
            tail += to_text(output->bytes);
            if (tail.size() > 4096)
                tail.erase(0, tail.size() - 4096);
        } else if (auto* c = std::get_if<SshClosed>(&event)) {
            closed = c->reason;
        }
    }
    // Reads without processing until more than `bytes` arrived in all.
    bool read_until_more_than(size_t bytes, std::chrono::seconds limit = 60s)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!closed && received <= bytes && std::chrono::steady_clock::now() < deadline)
            if (auto event = next_event(handle, 1s))
                take(*event);
        return received > bytes;
    }
    // Reads without processing until nothing arrives for `quiet`: the session must have stopped on its own.
    void read_until_quiet(std::chrono::milliseconds quiet = 700ms)
    {
        while (!closed) {
            auto event = next_event(handle, quiet);
            if (!event)
                return;
            take(*event);
        }
    }
    // Reads and processes until `text` arrives, for as long as output keeps coming: a busy machine slows the flood
    // down, a session that stopped sends nothing for `quiet`.
    bool read_processing_until(std::string_view text, std::chrono::seconds quiet = 30s)
    {
        handle.output_backlog->processed(received);
        while (!closed && tail.find(text) == std::string::npos) {
            auto event = next_event(handle, quiet);
            if (!event)
                break;
            take(*event);
            if (auto* output = std::get_if<SshOutput>(&*event))
                handle.output_backlog->processed(output->bytes.size());
        }
        return tail.find(text) != std::string::npos;
    }
};

} // namespace

// A program that writes faster than the terminal reads: the session stops taking the channel's data while its
// reader is behind (the server's window stays closed), keeps serving commands, and goes on when the reader
// catches up. Unread output stays under the bound whatever the server sends.
TEST(Session, FloodWaitsForASlowReaderAndTheSessionStillAnswers)
{
    auto sshd = start_sshd();
    auto config = sshd.server->session_config(sshd.key);
    config.interactive = true;
    auto handle = start_ssh_session(std::move(config), nullptr);
    ASSERT_TRUE(handle.output_backlog);
    OutputReader reader { handle, 0, {}, {} };
    constexpr size_t flood = 24u << 20;
    // The marker is computed, so the echoed command line does not contain it.
    handle.commands.send(cmd::Data { to_bytes(fmt::format("yes | head -c {}; echo; echo FLOOD-$((40+2))\n",
                                                          flood)) });
    // Up to the bound, then nothing more while nobody processes.
    ASSERT_TRUE(reader.read_until_more_than(OutputBacklog::high_mark));
    reader.read_until_quiet();
    ASSERT_FALSE(reader.closed);
    // The bound plus what libssh had already taken in when the session stopped.
    EXPECT_LT(reader.received, OutputBacklog::high_mark + (3u << 20));

    // Held, the session still runs commands beside the terminal.
    auto alive = exec_with_stdin(handle, "echo alive").wait_for(20s);
    ASSERT_TRUE(alive && alive->has_value());
    EXPECT_EQ(to_text((*alive)->stdout_bytes), "alive\n");

    // The reader catches up: everything arrives, in order, to the end.
    EXPECT_TRUE(reader.read_processing_until("FLOOD-42")) << reader.received;
    EXPECT_GE(reader.received, flood);

    // An endless flood, read by nobody: Close still ends the session at once.
    handle.commands.send(cmd::Data { to_bytes("yes\n") });
    ASSERT_TRUE(reader.read_until_more_than(reader.received + OutputBacklog::high_mark));
    reader.read_until_quiet();
    ASSERT_FALSE(reader.closed);
    EXPECT_LT(handle.output_backlog->pending(), OutputBacklog::high_mark + (3u << 20));
    handle.commands.send(cmd::Close {});
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reader.closed && std::chrono::steady_clock::now() < deadline)
        if (auto event = next_event(handle, 1s))
            reader.take(*event);
    ASSERT_TRUE(reader.closed);
    EXPECT_EQ(reader.closed->kind, CloseReason::Kind::Requested);
}
