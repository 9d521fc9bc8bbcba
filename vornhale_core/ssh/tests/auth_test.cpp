#include "sshd_helper.h"
#include "test_support.h"
#include "vornhale_core/testing/scripted_server.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace vh::core;
using namespace vh::core::test;
using namespace vh::core::testing;

namespace {

// Every credential a session starts with wipes itself when dropped; a plain string here would stay in freed memory.
static_assert(std::is_same_v<decltype(auth::Password::password), SecretBytes>);
static_assert(std::is_same_v<decltype(auth::Key::private_key), SecretBytes>);
static_assert(std::is_same_v<decltype(auth::Key::passphrase), std::optional<SecretBytes>>);
static_assert(std::is_same_v<decltype(auth::Key::fallback_password), std::optional<SecretBytes>>);
static_assert(std::is_same_v<decltype(cmd::PassphraseReply::passphrase), SecretBytes>);

// Runs `true` on the session and closes it; the failure text when the session ended first.
std::optional<std::string> run_true(SshSessionHandle& handle)
{
    auto out = exec_with_stdin(handle, "true").wait();
    if (out.has_value()) {
        handle.commands.send(cmd::Close {});
        drain_until_closed(handle);
        return std::nullopt;
    }
    auto events = drain_until_closed(handle);
    auto reason = close_reason(events);
    return reason ? reason->text : out.error().message();
}

} // namespace

TEST(Auth, KeyTypesWithAndWithoutPassphrase)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    struct Case {
        const char* type;
        const char* passphrase;
    };
    const Case cases[] = {
        { "ed25519", "" }, { "rsa", "" }, { "ecdsa", "" }, { "ed25519", "pass phrase" }, { "ecdsa", "x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " passphrase=" + c.passphrase);
        auto key = make_client_key(sshd.keys->path(), c.type, c.passphrase);
        ASSERT_TRUE(key.has_value()) << key.error().to_string();
        ASSERT_TRUE(sshd.server->authorize(*key).has_value());
        auto config = sshd.server->session_config(*key);
        if (*c.passphrase)
            std::get<auth::Key>(config.auth).passphrase = SecretBytes::from_text(c.passphrase);
        auto handle = start_ssh_session(std::move(config), nullptr);
        EXPECT_EQ(run_true(handle), std::nullopt);
    }
}

TEST(Auth, PassphraseAskedWhenMissingAndWrongOneFails)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto key = make_client_key(sshd.keys->path(), "ed25519", "right");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(sshd.server->authorize(*key).has_value());

    {
        SCOPED_TRACE("asked, then answered");
        auto handle = start_ssh_session(sshd.server->session_config(*key), nullptr);
        auto asked = wait_for<SshPassphraseRequired>(handle);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->user, sshd.server->user());
        handle.commands.send(cmd::PassphraseReply { SecretBytes::from_text("right"), false });
        EXPECT_EQ(run_true(handle), std::nullopt);
    }
    {
        SCOPED_TRACE("asked, then cancelled");
        auto handle = start_ssh_session(sshd.server->session_config(*key), nullptr);
        ASSERT_TRUE(wait_for<SshPassphraseRequired>(handle));
        handle.commands.send(cmd::PassphraseReply { {}, true });
        auto reason = close_reason(drain_until_closed(handle));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->kind, CloseReason::Kind::Failed);
        EXPECT_EQ(reason->text, "SSH key passphrase was not provided");
    }
    {
        SCOPED_TRACE("wrong passphrase in the configuration");
        auto config = sshd.server->session_config(*key);
        std::get<auth::Key>(config.auth).passphrase = SecretBytes::from_text("wrong");
        auto handle = start_ssh_session(std::move(config), nullptr);
        auto events = drain_until_closed(handle);
        for (const auto& e : events)
            EXPECT_FALSE(std::holds_alternative<SshPassphraseRequired>(e));
        auto reason = close_reason(events);
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->kind, CloseReason::Kind::Failed);
        EXPECT_NE(reason->text.find("passphrase"), std::string::npos) << reason->text;
    }
}

TEST(Auth, UnauthorizedKeyFailsAndFallsBackToPassword)
{
    auto sshd = start_sshd();
    ASSERT_TRUE(sshd.server);
    auto stranger = make_client_key(sshd.keys->path(), "ed25519");
    ASSERT_TRUE(stranger.has_value());
    auto handle = start_ssh_session(sshd.server->session_config(*stranger), nullptr);
    auto reason = close_reason(drain_until_closed(handle));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->kind, CloseReason::Kind::Failed);
    EXPECT_EQ(reason->text, "authentication failed for " + sshd.server->user() + "@127.0.0.1");

    // The scripted server refuses every key, so a key with a fallback password logs in with the password.
    auto scripted = ScriptedSshServer::start();
    ASSERT_TRUE(scripted.has_value());
    auto config = (*scripted)->session_config();
    config.auth = auth::Key { "alice", SecretBytes::from_text(stranger->private_key), std::nullopt,
                              SecretBytes::from_text("secret") };
    auto fallback = start_ssh_session(std::move(config), nullptr);
    EXPECT_EQ(run_true(fallback), std::nullopt);
}

TEST(Auth, PasswordLogins)
{
    auto scripted = ScriptedSshServer::start();
    ASSERT_TRUE(scripted.has_value());
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        { "right", "alice", "secret", true },
        { "wrong password", "alice", "Secret", false },
        { "wrong user", "bob", "secret", false },
        { "empty password", "alice", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = (*scripted)->session_config();
        config.auth = auth::Password { c.user, SecretBytes::from_text(c.password) };
        auto handle = start_ssh_session(std::move(config), nullptr);
        auto failure = run_true(handle);
        if (c.accepted) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(*failure, std::string("authentication failed for ") + c.user + "@127.0.0.1");
        }
    }
}
