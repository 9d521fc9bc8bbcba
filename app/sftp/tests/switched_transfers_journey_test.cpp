// An account's SFTP work cut by a switch to another account, told to that account once it is back: what had finished
// is said to have finished, what a clean-up the switch cut short left on the server is said, file by file and
// where, and logged; a later session's sweep says which of the temporaries it cannot remove; an editor open the
// switch broke is told to the account that started it, never to the one in front.
#include "app/accounts/session_manager.h"
#include "app/sftp/sftp_view.h"
#include "app/storage/database.h"
#include "app/storage/stranded_temporaries.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/testing/local_home.h"
#include "app/testing/sftp_log.h"
#include "app/testing/sftp_tab.h"
#include "base/log_filter.h"
#include "primitives/overlay/front_owner.h"
#include "primitives/overlay/toast_layer.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The files of a folder upload that have arrived whole, and those being written (hidden temporaries).
struct Arrived {
    std::vector<fs::path> whole;
    std::vector<fs::path> temporaries;
};
Arrived arrived_in(const fs::path& root)
{
    Arrived seen;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind))
            continue;
        (it->path().filename().string().starts_with('.') ? seen.temporaries : seen.whole).push_back(it->path());
    }
    return seen;
}

// The drawn texts joined without white space: a long message wraps anywhere.
std::string drawn_joined(AppHarness& h)
{
    std::string joined;
    for (const auto& t : h.drawn_texts())
        for (char c : t)
            if (c != ' ')
                joined += c;
    return joined;
}

class SwitchedTransfersJourney : public LocalHomeJourney {};

} // namespace

// Account A uploads a small file and then a folder; the switch to B comes with the file on the server and the
// folder half there, its SFTP server held. The switch closes A's session, so the folder's clean-up can remove
// nothing: once A is back, the note says the file had finished, the folder was stopped, and how many of the
// folder's files (and how much) it left, each by name with its folder, the temporary being written among them; a
// log line says so too. The temporary's record knows only the size range the writes can have left: A's next
// session keeps the file, says so once, and forgets the record.
TEST_F(SwitchedTransfersJourney, TheNoteSaysWhatFinishedAndWhatWasLeftWhere)
{
    SftpLog logged(log::Filter(log::Level::Info));
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    std::vector<Uuid> accounts;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "otheruser", "uploading" }, accounts));
    const Uuid account_b = accounts[0], account_a = accounts[1];

    write_file(local / "notes.txt", "notes\n");
    fs::create_directories(local / "project" / "sub");
    write_file(local / "project" / "a.txt", "a");
    write_file(local / "project" / "sub" / "b.txt", "bb");
    for (const char* big : { "big1", "sub/big2" }) {
        std::ofstream(local / "project" / big, std::ios::binary).close();
        fs::resize_file(local / "project" / big, uint64_t { 1 } << 30);
    }
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    const std::optional<Uuid> fixture_host_id = view->read(h.app()).connection(1).host_id;
    ASSERT_TRUE(fixture_host_id);
    const fs::path remote = h.sshd()->home() / "up";
    fs::create_directories(remote);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
        SftpDrag drag;
        drag.from = 0;
        drag.items = { SftpItem { (local / "notes.txt").string(), false }, SftpItem { (local / "project").string(), true } };
        v.drop_entries_on_folder(drag, 1, remote.string(), h.window(), cx);
    });
    ASSERT_TRUE(h.wait_until([&] {
        auto seen = arrived_in(remote / "project");
        return fs::exists(remote / "notes.txt") && !seen.whole.empty() && !seen.temporaries.empty();
    }, 60s, "the file whole and the folder half uploaded"));
    // Held until the switch, so the folder is still going then however slow the machine.
    signal_fixture_sftp_servers(h, SIGSTOP);
    const Arrived held = arrived_in(remote / "project");
    const size_t whole = held.whole.size();

    auto switched = switch_account(h.app(), account_b);
    ASSERT_TRUE(switched.has_value());
    // The log counts the files the upload knew it had written (one renamed as the server stopped is not yet).
    std::string count;
    bool told = h.wait_until([&] {
        std::smatch m;
        for (const auto& line : logged.lines())
            if (line.find(" in " + (remote / "project").string() + " on fixture: ") != std::string::npos
                && std::regex_search(line, m, std::regex(R"(switch of accounts left (\d+) files \((\d+) bytes\))"))) {
                count = m[1].str();
                return true;
            }
        return false;
    }, 60s, "the log line of what was left");
    signal_fixture_sftp_servers(h, SIGCONT);
    ASSERT_TRUE(told);
    // The cut clean-up removed none of the folder's files.
    EXPECT_GE(arrived_in(remote / "project").whole.size(), whole);
    // Each file it knew it had written and each temporary it was writing.
    const size_t files_left = std::stoul(count);
    EXPECT_GE(files_left, 1u + held.temporaries.size());
    EXPECT_LE(files_left, whole + held.temporaries.size());
    const std::string left = "left " + std::to_string(files_left) + (files_left == 1 ? " file (" : " files (");
    EXPECT_FALSE(drawn(h, "Transfers stopped"));

    ASSERT_TRUE(switch_account(h.app(), account_a).has_value());
    ASSERT_TRUE(h.wait_until([&] { return active_account_id(h.app()) == account_a && drawn(h, "Transfers stopped"); }, 30s,
                             "A told of its transfers"));
    // The message may wrap over several lines.
    std::string texts;
    for (const auto& t : h.drawn_texts())
        texts += t + " ";
    for (const std::string& said : { std::string("project was stopped when you switched accounts."),
                                     std::string("notes.txt had finished when you switched accounts."),
                                     "project " + left }) {
        std::string pattern;
        for (char c : said)
            pattern += c == ' ' ? std::string("\\s+") : std::regex_replace(std::string(1, c), std::regex(R"([.()\[\]])"), R"(\$&)");
        EXPECT_TRUE(std::regex_search(texts, std::regex(pattern))) << said << " in: " << texts;
    }
    // Each file by name with its folder, whatever the wrapping did to the long paths: a whole one as itself, or
    // (renamed as the session went, unknown to the upload) as its temporary.
    const std::string joined = drawn_joined(h);
    EXPECT_NE(joined.find("onfixture:"), std::string::npos) << texts;
    for (const auto& temporary : held.temporaries) {
        SCOPED_TRACE(temporary.string());
        EXPECT_NE(joined.find("thepartlysent" + temporary.filename().string()), std::string::npos) << texts;
        EXPECT_NE(joined.find("in" + temporary.parent_path().string()), std::string::npos) << texts;
    }
    for (const auto& file : held.whole) {
        SCOPED_TRACE(file.string());
        const std::string name = file.filename().string();
        EXPECT_TRUE(joined.find(name) != std::string::npos || joined.find("thepartlysent." + name + ".") != std::string::npos)
            << texts;
        EXPECT_NE(joined.find("in" + file.parent_path().string()), std::string::npos) << texts;
    }
    h.screenshot("sftp-switched-transfers-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("sftp-switched-transfers-light");

    // A's next session to the host: the temporary stays, said once by name and folder, and its record goes.
    const AppDatabase& database = h.app().global<AppDatabase>();
    const Uuid host_id = *fixture_host_id;
    auto records = [&] {
        auto listed = stranded_temporaries_of(database, host_id.to_string());
        return listed.has_value() ? *listed : std::vector<StrandedTemporary> {};
    };
    ASSERT_FALSE(records().empty());
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host_id, cx); });
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Partly sent file kept") || drawn(h, "Partly sent files kept"); }, 30s,
                             "the kept temporary told"));
    const std::string kept_note = drawn_joined(h);
    for (const auto& temporary : held.temporaries) {
        SCOPED_TRACE(temporary.string());
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_NE(kept_note.find("thepartlysent" + temporary.filename().string() + "in" + temporary.parent_path().string()),
                  std::string::npos);
    }
    h.set_appearance(ui::Appearance::Dark);
    h.pump_for(300ms);
    h.screenshot("sftp-kept-temporary-dark");
    h.set_appearance(ui::Appearance::Light);
    h.pump_for(300ms);
    h.screenshot("sftp-kept-temporary-light");
    ASSERT_TRUE(h.wait_until([&] { return records().empty(); }, 30s, "the told records forgotten"));
    for (const auto& temporary : held.temporaries)
        EXPECT_TRUE(fs::exists(temporary)) << temporary;
}

// Account A opens a file of the host while its SFTP server is held, and switches to B before the read ends: the
// switch closes A's session and the open fails. Its toast is A's: B's workspace never draws it, and A finds it once
// back in front.
TEST_F(SwitchedTransfersJourney, AnOpenTheSwitchBrokeIsToldToTheAccountThatStartedIt)
{
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    std::vector<Uuid> accounts;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "otheruser", "opening" }, accounts));
    const Uuid account_b = accounts[0], account_a = accounts[1];
    const fs::path file = h.sshd()->home() / "notes.txt";
    write_file(file, "notes\n");
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    const std::string owner_a = primitives::front_owner(h.app());
    ASSERT_FALSE(owner_a.empty());
    auto layer = h.app().global<primitives::ToastLayerGlobal>().layer;
    std::set<uint64_t> before;
    for (const auto& t : layer.read(h.app()).toasts)
        before.insert(t.id);

    signal_fixture_sftp_servers(h, SIGSTOP);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.open_in_editor(1, file.string(), h.window(), cx); });
    ASSERT_TRUE(switch_account(h.app(), account_b).has_value());
    // The failed open's toast: the session went with the switch, before or while the read was sent.
    const char* failures[] = { core::session_text::disconnected_before_sftp, core::session_text::disconnected };
    std::optional<primitives::ToastEntry> failed;
    ASSERT_TRUE(h.wait_until([&] {
        for (const auto& t : layer.read(h.app()).toasts)
            if (!before.contains(t.id))
                failed = t;
        return failed.has_value();
    }, 30s, "the open's toast"));
    signal_fixture_sftp_servers(h, SIGCONT);
    EXPECT_EQ(failed->options.owner, owner_a);
    // Longer than a toast's time: B's stay in front does not use up A's.
    h.pump_for(6s);
    // The long message wraps over two lines ("... before SFTP", "completed"): looked for across the lines.
    for (const char* text : failures)
        EXPECT_FALSE(drawn_anywhere(h, text)) << text;

    ASSERT_TRUE(switch_account(h.app(), account_a).has_value());
    // Back in front, A's workspace draws its toast, and with all its time: it is still there.
    ASSERT_TRUE(h.wait_until([&] {
        return active_account_id(h.app()) == account_a
            && std::any_of(std::begin(failures), std::end(failures), [&](const char* text) { return drawn_anywhere(h, text); });
    }, 30s, "A's toast drawn in its workspace"));
    const auto& toasts = layer.read(h.app()).toasts;
    auto kept = std::find_if(toasts.begin(), toasts.end(), [&](const auto& t) { return t.id == failed->id; });
    ASSERT_NE(kept, toasts.end()) << "A's toast ran out while B was in front";
    EXPECT_FALSE(kept->closing);
}

// Account A uploads a folder and its SFTP server is held; the switch to B closes A's session, and the server stays
// held long past the session's closing limit: through the engine's giving up, the clean-up's end, and A's return.
// Back in front while the server still holds, A is told what the stop left: the temporary being written, by name and
// folder, which is still on the server once the server goes on; the note stays until A dismisses it.
TEST_F(SwitchedTransfersJourney, AServerHeldPastTheClosingLimitIsToldOnReturn)
{
    SftpLog logged(log::Filter(log::Level::Info));
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    std::vector<Uuid> accounts;
    ASSERT_NO_FATAL_FAILURE(sign_up_accounts(h, { "otheruser", "holding" }, accounts));
    const Uuid account_b = accounts[0], account_a = accounts[1];

    fs::create_directories(local / "project");
    write_file(local / "project" / "a.txt", "a");
    std::ofstream(local / "project" / "big.bin", std::ios::binary).close();
    fs::resize_file(local / "project" / "big.bin", uint64_t { 1 } << 30);
    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    const fs::path remote = h.sshd()->home() / "up";
    fs::create_directories(remote);
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
        SftpDrag drag;
        drag.from = 0;
        drag.items = { SftpItem { (local / "project").string(), true } };
        v.drop_entries_on_folder(drag, 1, remote.string(), h.window(), cx);
    });
    ASSERT_TRUE(h.wait_until([&] { return !arrived_in(remote / "project").temporaries.empty(); }, 60s,
                             "the big file being written"));
    signal_fixture_sftp_servers(h, SIGSTOP);
    ASSERT_TRUE(switch_account(h.app(), account_b).has_value());
    // The engine gave up on the held server and the clean-up ended: its outcome is logged.
    bool ended = h.wait_until([&] {
        const auto lines = logged.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("a transfer stopped by a switch of accounts left ");
        });
    }, 60s, "the stopped upload's outcome");
    const Arrived held = arrived_in(remote / "project");
    bool told = false;
    std::string joined;
    if (ended && switch_account(h.app(), account_a).has_value()) {
        told = h.wait_until([&] { return active_account_id(h.app()) == account_a && drawn(h, "Transfer stopped"); }, 30s,
                            "A told of its transfer while the server still holds");
        joined = drawn_joined(h);
    }
    signal_fixture_sftp_servers(h, SIGCONT);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(told);
    ASSERT_EQ(held.temporaries.size(), 1u);
    const fs::path& temporary = held.temporaries.front();
    EXPECT_NE(joined.find("projectwasstoppedwhenyouswitchedaccounts."), std::string::npos) << joined;
    EXPECT_NE(joined.find("thepartlysent" + temporary.filename().string() + "in" + temporary.parent_path().string()
                          + "."),
              std::string::npos)
        << joined;
    EXPECT_NE(joined.find("onfixture:"), std::string::npos) << joined;
    // Nothing removed it: it waits for the sweep of A's next session.
    EXPECT_TRUE(fs::exists(temporary));
    // Longer than a toast's time: what was left stays said until A dismisses it.
    h.pump_for(6s);
    EXPECT_TRUE(drawn(h, "Transfer stopped"));
}
