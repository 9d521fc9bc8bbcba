/*
 * Drives the app through its own window for end-to-end tests: clicks and typing for signing up,
 * signing in and opening a host, direct vault writes for items, and process signals for the sshd
 * fixture. Steps that wait do so through the harness's wait_until, which pumps the app's loop, so
 * the state they check can change meanwhile. The void steps stop on a fatal assertion that ends
 * only the step itself, so a caller has to check for it before going on. Steps that return a value
 * report a non-fatal failure or an empty result instead.
 */
#include "app/testing/journey.h"

#include "app/accounts/session_manager.h"
#include "app/context/app_hosts.h"
#include "app/context/app_phase.h"
#include "app/sync/sync_tables.h"
#include "app/tabs/tab_manager.h"
#include "app/vault/vault_context.h"
#include "app/vault/vault_store.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/vault_view.h"
#include "ui/window.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <algorithm>
#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vh::app::testing {

using namespace std::chrono_literals;

bool drawn(AppHarness& h, std::string_view text) { return h.find_text(text).has_value(); }

bool drawn_anywhere(AppHarness& h, std::string_view text)
{
    // Both sides lose their spaces and newlines before the search, so where a value wraps makes no
    // difference: "ab c" and "def" drawn apart join to "abcdef", which a search for "abc def"
    // finds. Neighbouring texts join the same way, so a match may also span two unrelated ones.
    auto squeezed = [](std::string_view in) {
        std::string out;
        for (char c : in)
            if (c != ' ' && c != '\n')
                out.push_back(c);
        return out;
    };
    std::string all;
    for (const auto& t : h.drawn_texts())
        all += squeezed(t);
    return all.find(squeezed(text)) != std::string::npos;
}

bool field_focused(AppHarness& h) { return h.window().input_handler() != nullptr; }

std::string read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void sign_up(AppHarness& h, std::string_view name, std::string_view password, SignUpWait wait)
{
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    // The sign-in form's field held the focus; the sign-up form's first field takes it as the screen comes in, and
    // typing waits for that.
    std::optional<ui::FocusId> sign_in_field = h.window().focused();
    h.click_text("Create one");
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Create your account"); }, 10s, "sign-up screen"));
    // Both parts are needed: the old field may still hold the focus just after the screen changes,
    // and a new focus takes typing only once an input handler is there.
    ASSERT_TRUE(h.wait_until([&] { return h.window().focused() != sign_in_field && field_focused(h); }, 20s,
                             "the first field focused"));
    h.type(name);
    h.keys("tab");
    h.type(std::string(name) + "@example.test");
    h.keys("tab");
    h.type(password);
    h.keys("tab");
    h.type(password);
    h.keys("enter");
    // With `sent` the caller gets control right after the enter key, with no check that the
    // sign-up succeeded.
    if (wait == SignUpWait::sent)
        return;
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace"));
}

void sign_in(AppHarness& h, std::string_view name, std::string_view password)
{
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Sign in to your account"); }, 20s, "sign-in screen"));
    ASSERT_TRUE(h.wait_until([&] { return field_focused(h); }, 20s, "the first field focused"));
    h.type(name);
    h.keys("tab");
    h.type(password);
    h.keys("enter");
    ASSERT_TRUE(h.wait_until([&] { return app_phase(h.app()) == phase_ready; }, 60s, "workspace"));
}

void sign_up_accounts(AppHarness& h, std::initializer_list<std::string_view> names, std::vector<Uuid>& ids)
{
    ids.clear();
    for (std::string_view name : names) {
        // The first name starts from the sign-in screen already shown; with an account signed in,
        // that screen has to be asked for again.
        if (!ids.empty())
            begin_adding_account(h.app(), std::nullopt);
        ASSERT_NO_FATAL_FAILURE(sign_up(h, name));
        auto id = active_account_id(h.app());
        ASSERT_TRUE(id) << name;
        // Were the previous account still the active one, its id would come back here and be
        // stored twice.
        ASSERT_EQ(std::count(ids.begin(), ids.end(), *id), 0) << name << " signed up as an account before it";
        ids.push_back(*id);
    }
}

std::unique_ptr<AppHarness> second_device(AppHarness& first, std::string_view name, std::string_view password)
{
    // Must come before the second harness is built, because both use the same process-wide token
    // and signing key. The server stays with `first`, which therefore has to outlive the returned
    // harness.
    first.quit();
    HarnessOptions options;
    options.server = first.server();
    auto two = std::make_unique<AppHarness>(std::move(options));
    sign_in(*two, name, password);
    // True for a fatal failure anywhere earlier in the current test too, not just in this sign-in.
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    return two;
}

Uuid put_item(AppHarness& h, VaultItemKind kind, json::Value content, std::optional<Uuid> id)
{
    // The batch is a named local because the item's id is read back from it after the write.
    std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { kind, id, std::move(content) } } };
    h.app().update([&](ui::App& app) {
        auto written = write_vault_item(app_vault_context(app), batch);
        EXPECT_TRUE(written.has_value()) << written.error().to_string();
    });
    auto given = std::get<VaultItemWrite::Upsert>(batch[0].change).id;
    // A nil id means that none was given and none was filled in.
    return given.value_or(Uuid {});
}

bool outbox_empty(AppHarness& h)
{
    VaultContext& context = app_vault_context(h.app());
    // Without an open vault the answer is false, so a wait on this keeps waiting instead of
    // passing early.
    if (!context.vault)
        return false;
    auto db = context.lock_database();
    return !outbox_count(*db, context.vault->id);
}

FixtureHost save_fixture_host(AppHarness& h, std::string name)
{
    FixtureHost out;
    core::testing::SshdServer* sshd = h.sshd();
    // ASSERT_NE would not compile in a function returning a value, hence the non-fatal check
    // followed by an early return.
    EXPECT_NE(sshd, nullptr) << "the harness has no sshd";
    if (!sshd)
        return out;
    SshKey key;
    key.name = "fixture key";
    key.private_key = h.sshd_private_key();
    key.public_key = h.sshd_public_key();
    // The key is written first because the host's login refers to it by id.
    out.key_id = put_item(h, VaultItemKind::SshKey, json::to_value(key));
    out.host.name = std::move(name);
    out.host.hostname = sshd->host();
    out.host.port = sshd->port();
    out.host.auth.value = SshHostAuth::Key { out.key_id, sshd->user() };
    out.host_id = put_item(h, VaultItemKind::SshHost, json::to_value(out.host));
    return out;
}

void trust_fixture(AppHarness& h)
{
    core::testing::SshdServer* sshd = h.sshd();
    ASSERT_NE(sshd, nullptr) << "the harness has no sshd";
    trust_server(h, *sshd);
}

void trust_server(AppHarness& h, const core::testing::SshdServer& server)
{
    // One item per host key: a server offering two key types gets two entries for the same host
    // and port.
    for (const auto& entry : server.known_hosts())
        put_item(h, VaultItemKind::SshKnownHost,
                 json::to_value(SshKnownHost { server.host(), server.port(), entry.key_type, entry.fingerprint }));
}

std::optional<SavedKey> save_new_key(AppHarness& h, std::string name)
{
    core::testing::TempDir dir;
    auto made = core::testing::make_client_key(dir.path(), "ed25519");
    if (!made) {
        ADD_FAILURE() << made.error().to_string();
        return std::nullopt;
    }
    SavedKey out;
    out.key.name = std::move(name);
    out.key.private_key = made->private_key;
    out.key.public_key = made->public_key;
    out.id = put_item(h, VaultItemKind::SshKey, json::to_value(out.key));
    return out;
}

std::set<pid_t> fixture_sftp_servers(AppHarness& h)
{
    std::set<pid_t> found;
    core::testing::SshdServer* sshd = h.sshd();
    EXPECT_NE(sshd, nullptr) << "the harness has no sshd";
    if (!sshd)
        return found;
    // Each is started as `sftp-server -d HOME`.
    const std::string served = "-d" + std::string(1, '\0') + sshd->home().string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        // Entries that are not processes, have exited or may not be inspected set `ec` and are
        // skipped. This also keeps the number parsing below to pid folders, since "self" links to
        // the test's own process.
        if (std::filesystem::read_symlink(entry.path() / "exe", ec) != "/usr/lib/openssh/sftp-server" || ec)
            continue;
        // The arguments in cmdline are separated by NUL bytes, which is why the searched string
        // carries one between "-d" and the folder.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline(std::istreambuf_iterator<char>(in), {});
        if (cmdline.find(served) != std::string::npos)
            found.insert(pid_t(std::stol(entry.path().filename().string())));
    }
    return found;
}

void signal_fixture_sftp_servers(AppHarness& h, int signal)
{
    for (pid_t pid : fixture_sftp_servers(h))
        ::kill(pid, signal);
}

int unread_by(pid_t sftp_server)
{
    // Opening the descriptor through /proc reaches the same pipe, and FIONREAD counts its bytes
    // without taking any from the server.
    int fd = ::open(("/proc/" + std::to_string(sftp_server) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
    // Zero also stands for a process that is gone or cannot be opened, not just for a drained
    // pipe.
    if (fd < 0)
        return 0;
    int pending = 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0)
        pending = 0;
    ::close(fd);
    return pending;
}

void signal_fixture_listener(AppHarness& h, int signal)
{
    core::testing::SshdServer* sshd = h.sshd();
    ASSERT_NE(sshd, nullptr) << "the harness has no sshd";
    std::ifstream pid_file(sshd->dir() / "sshd.pid");
    long pid = 0;
    pid_file >> pid;
    // A missing or unreadable pid file leaves 0, and kill() with 0 would signal the test's own
    // process group.
    ASSERT_GT(pid, 0) << "no pid in " << (sshd->dir() / "sshd.pid");
    ASSERT_EQ(::kill(pid_t(pid), signal), 0);
}

std::optional<ui::AnyView> vault_section(AppHarness& h)
{
    auto* global = h.app().try_global<MainShellGlobal>();
    auto shell = global ? global->shell.upgrade() : std::nullopt;
    if (!shell)
        return std::nullopt;
    return shell->read(h.app()).vault_view().read(h.app()).section_view();
}

size_t tab_count(AppHarness& h)
{
    auto manager = tab_manager(h.app());
    return manager ? manager->read(h.app()).tabs().size() : 0;
}

void open_host_card(AppHarness& h, std::string_view name)
{
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, name); }, 20s, "the host's card"));
    auto card = h.find_text(name);
    ASSERT_TRUE(card) << "no host card " << name;
    // Taken before the clicks, so tabs already open don't count; exactly one more must appear, and
    // two would time out.
    const size_t before = tab_count(h);
    h.test_app().simulate_click(h.window(), card->center(), {}, 1);
    // The last argument is the click count: 1 and then 2 at the same point make up a double click.
    h.test_app().simulate_click(h.window(), card->center(), {}, 2);
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == before + 1; }, 10s, "the host's tab"));
}

} // namespace vh::app::testing
