// The steps every journey takes before its own: an account signed up on the reference server, items written to
// the vault as another device or an import would, the sshd fixture saved as a host (its key in the vault, its host
// keys trusted on request), the host's card double clicked into an SSH tab, and a second device signed in to the
// same account.
//
//     AppHarness h(HarnessOptions { .sshd = true });
//     ASSERT_NO_FATAL_FAILURE(sign_up(h, "kira"));
//     FixtureHost fixture = save_fixture_host(h, "web");
//     ASSERT_NO_FATAL_FAILURE(open_host_card(h, "web"));
//     ...
//     ASSERT_TRUE(h.wait_until([&] { return outbox_empty(h); }, 30s, "the writes pushed"));
//     auto two = second_device(h, "kira");      // quits h first: the devices take turns
#pragma once

#include "app/testing/app_harness.h"
#include "app/vault/payload.h"
#include "app/vault/records.h"
#include "base/json.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vh::app::testing {

// The password of every journey's account.
inline constexpr std::string_view journey_password = "correct horse";

bool drawn(AppHarness& h, std::string_view text);
// A long value may be drawn over several lines: the drawn texts joined, white space left out.
bool drawn_anywhere(AppHarness& h, std::string_view text);
// Whether a drawn text field holds the focus, so typing reaches it.
bool field_focused(AppHarness& h);

// A whole file's bytes, and a file written with exactly `bytes` (the fixture's remote folder is a local one).
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// What a sign-up waits for once the form is sent: the workspace, or nothing (for a caller that watches the screens
// on the way, such as the first sync's).
enum class SignUpWait { workspace, sent };

// Signs `name` up (mail name@example.test) from the sign-in screen.
void sign_up(AppHarness& h, std::string_view name, std::string_view password = journey_password,
             SignUpWait wait = SignUpWait::workspace);
// Signs `name` in on a device that has not seen the account yet and waits for the workspace.
void sign_in(AppHarness& h, std::string_view name, std::string_view password = journey_password);
// Signs each of `names` up in turn, the ones after the first through the account menu's "Add account": their ids in
// that order (`ids`), each its own, the last one in front.
void sign_up_accounts(AppHarness& h, std::initializer_list<std::string_view> names, std::vector<Uuid>& ids);
// Quits `first` and signs `name` in on a device of its own against the same reference server; null when that failed.
std::unique_ptr<AppHarness> second_device(AppHarness& first, std::string_view name,
                                          std::string_view password = journey_password);

// One upsert through the vault store, as a dialog's save does; returns the item's id (the store's when none given).
Uuid put_item(AppHarness& h, VaultItemKind kind, json::Value content, std::optional<Uuid> id = std::nullopt);
// Every local write has reached the server.
bool outbox_empty(AppHarness& h);

struct FixtureHost {
    Uuid key_id;
    Uuid host_id;
    SshHost host;
};
// The sshd fixture's client key and a host named `name` that logs in to the fixture with it.
FixtureHost save_fixture_host(AppHarness& h, std::string name);
// Known-host entries for every host key the fixture offers, as "Accept & Save" would store them.
void trust_fixture(AppHarness& h);
// The same for another server, as trusted for its address and port.
void trust_server(AppHarness& h, const core::testing::SshdServer& server);
// A new ed25519 client key saved in the vault as `name`; the fixture takes it only once it is installed there.
struct SavedKey {
    Uuid id;
    SshKey key;
};
std::optional<SavedKey> save_new_key(AppHarness& h, std::string name);
// The sshd fixture's sftp-server processes (HarnessOptions::sshd_sftp_in_home), one for each SFTP session.
std::set<pid_t> fixture_sftp_servers(AppHarness& h);
// Sends `signal` to each of them: held with SIGSTOP, a server stops answering while its connection stays up.
void signal_fixture_sftp_servers(AppHarness& h, int signal);
// Bytes sent to a held SFTP server that it has not read yet (its standard input is a pipe from sshd).
int unread_by(pid_t sftp_server);
// Sends `signal` to the sshd fixture's listener: held with SIGSTOP, a new connection waits unanswered in its backlog
// until SIGCONT, while the sessions already open go on.
void signal_fixture_listener(AppHarness& h, int signal);

// The view of the vault view's current section (hosts, keychain, ...), for the caller to downcast.
std::optional<ui::AnyView> vault_section(AppHarness& h);

size_t tab_count(AppHarness& h);
// Double clicks the host's card in the hosts list, as a user opens it, and waits for the new tab.
void open_host_card(AppHarness& h, std::string_view name);

} // namespace vh::app::testing
