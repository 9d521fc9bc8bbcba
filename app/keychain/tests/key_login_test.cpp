// Keys we generate, protect with a passphrase and export log in to a real sshd: through our SSH engine (libssh
// reads the file) and through OpenSSH's own client (which also refuses key files others can read).
#include "app/keychain/key_export.h"
#include "app/keychain/key_operations.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"
#include "vornhale_core/ssh/session.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace vh::app {
namespace {

namespace fs = std::filesystem;
using core::key_testing::read_file;
using core::key_testing::run_program;
using core::key_testing::write_file;

constexpr const char* passphrase = "correct horse battery";

SshKey protected_key(SshKeyType type, const std::string& name)
{
    auto pair = generate_key_pair(type).value_or_abort("key generation works in tests");
    auto text = encrypt_private_key(pair.private_key, passphrase).value_or_abort("a fresh key can be protected");
    auto inspection = inspect_private_key(text).value_or_abort("our own output is readable");
    return key_form_submit_values({ .name = name, .key_type = type, .passphrase = passphrase, .private_key = {} },
                                  std::move(text), inspection);
}

TEST(KeyLogin, ExportedProtectedKeysLogInToSshd)
{
    auto server = core::testing::SshdServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    core::key_testing::TempDir home;
    const fs::path ssh_dir = home.path() / ".ssh";

    // ssh asks for the passphrase through this program when it has no terminal.
    const fs::path askpass = home.path() / "askpass";
    write_file(askpass, std::string("#!/bin/sh\necho '") + passphrase + "'\n");
    fs::permissions(askpass, fs::perms::owner_all);
    ::setenv("SSH_ASKPASS", askpass.c_str(), 1);
    ::setenv("SSH_ASKPASS_REQUIRE", "force", 1);
    ::setenv("DISPLAY", ":0", 1);

    for (SshKeyType type : { SshKeyType::Ed25519, SshKeyType::Rsa2048 }) {
        SCOPED_TRACE(key_type_name(type));
        const SshKey key = protected_key(type, std::string("Login ") + std::string(key_type_name(type)));
        ASSERT_TRUE(key.is_encrypted);
        auto exported = export_key_files(ssh_dir, key, false);
        ASSERT_TRUE(exported.has_value()) << exported.error().to_string();
        const auto paths = std::get<KeyExported>(*exported);
        const core::testing::ClientKey client { paths.private_path, read_file(paths.private_path), key.public_key };
        ASSERT_TRUE((*server)->authorize(client).has_value());

        // Our engine.
        auto config = (*server)->session_config(client);
        config.auth = core::auth::Key { (*server)->user(), core::SecretBytes::from_text(client.private_key),
                                        core::SecretBytes::from_text(passphrase), std::nullopt };
        auto handle = core::start_ssh_session(std::move(config), nullptr);
        auto out = core::exec_with_stdin(handle, "echo engine").wait();
        if (!out.has_value()) {
            while (auto envelope = handle.events->recv_for(std::chrono::seconds(5))) {
                if (auto* error = std::get_if<core::SshError>(&envelope->event))
                    ADD_FAILURE() << error->text;
                if (std::holds_alternative<core::SshClosed>(envelope->event))
                    break;
            }
        }
        ASSERT_TRUE(out.has_value()) << out.error().to_string();
        EXPECT_EQ(std::string(out->stdout_bytes.begin(), out->stdout_bytes.end()), "engine\n");
        (void)handle.commands.send(core::cmd::Close {});

        // OpenSSH's client, which insists on a private key file only its owner can read.
        const auto r = run_program({ "ssh", "-F", "/dev/null", "-o", "BatchMode=no", "-o", "StrictHostKeyChecking=no",
                                     "-o", "UserKnownHostsFile=/dev/null", "-o", "IdentitiesOnly=yes", "-o",
                                     "PasswordAuthentication=no", "-o", "KbdInteractiveAuthentication=no", "-i",
                                     paths.private_path.string(), "-p", std::to_string((*server)->port()),
                                     (*server)->user() + "@" + (*server)->host(), "echo openssh" });
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "openssh\n");
    }
}

// OpenSSH's default RSA key (3072 bits, made by ssh-keygen) imports as the record's rsa4096 and logs in with it.
TEST(KeyLogin, SshKeygensDefaultRsaKeyImportsAndLogsIn)
{
    auto server = core::testing::SshdServer::start();
    ASSERT_TRUE(server.has_value()) << server.error().to_string();
    core::key_testing::TempDir dir;
    const fs::path path = dir.path() / "id_rsa";
    core::key_testing::keygen(path, "rsa", 0, passphrase);
    const auto reference = core::key_testing::keygen_fingerprint(path);
    ASSERT_TRUE(reference.has_value());
    ASSERT_EQ(reference->bits, 3072);

    const std::string text = read_file(path);
    auto inspection = inspect_private_key(text);
    ASSERT_TRUE(inspection.has_value()) << inspection.error().to_string();
    const SshKey key = key_form_submit_values(
        { .name = "id_rsa", .key_type = SshKeyType::Ed25519, .passphrase = passphrase, .private_key = text }, text,
        *inspection);
    EXPECT_EQ(key.key_type, SshKeyType::Rsa4096);
    EXPECT_EQ(key.fingerprint, reference->fingerprint);

    const core::testing::ClientKey client { path, std::string(key.private_key.view()), key.public_key };
    ASSERT_TRUE((*server)->authorize(client).has_value());
    auto config = (*server)->session_config(client);
    config.auth = core::auth::Key { (*server)->user(), core::SecretBytes::from_text(client.private_key),
                                    core::SecretBytes::from_text(std::string(key.passphrase->view())), std::nullopt };
    auto handle = core::start_ssh_session(std::move(config), nullptr);
    auto out = core::exec_with_stdin(handle, "echo rsa3072").wait();
    ASSERT_TRUE(out.has_value()) << out.error().to_string();
    EXPECT_EQ(std::string(out->stdout_bytes.begin(), out->stdout_bytes.end()), "rsa3072\n");
    (void)handle.commands.send(core::cmd::Close {});
}

} // namespace
} // namespace vh::app
