// Transfers a switch to another account stopped, told to their account once it is back: what had finished is said
// to have finished, and what a clean-up the switch cut short left on the server is said, where, and logged.
#include "app/accounts/session_manager.h"
#include "app/sftp/sftp_view.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/testing/local_home.h"
#include "app/testing/sftp_log.h"
#include "app/testing/sftp_tab.h"
#include "base/log_filter.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The files of a folder upload that have arrived whole, and whether one is being written (a hidden temporary).
struct Arrived {
    size_t whole = 0;
    bool writing = false;
};
Arrived arrived_in(const fs::path& root)
{
    Arrived seen;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind))
            continue;
        if (it->path().filename().string().starts_with('.'))
            seen.writing = true;
        else
            ++seen.whole;
    }
    return seen;
}

class SwitchedTransfersJourney : public LocalHomeJourney {};

} // namespace

// Account A uploads a small file and then a folder; the switch to B comes with the file on the server and the
// folder half there, its SFTP server held. The switch closes A's session, so the folder's clean-up can remove
// nothing: once A is back, the note says the file had finished, the folder was stopped, and how many of the
// folder's files (and how much) it left where; a log line says so too.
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
        return fs::exists(remote / "notes.txt") && seen.whole > 0 && seen.writing;
    }, 60s, "the file whole and the folder half uploaded"));
    // Held until the switch, so the folder is still going then however slow the machine.
    signal_fixture_sftp_servers(h, SIGSTOP);
    const size_t whole = arrived_in(remote / "project").whole;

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
    EXPECT_EQ(arrived_in(remote / "project").whole, whole);
    const size_t files_left = std::stoul(count);
    EXPECT_GE(files_left, 1u);
    EXPECT_LE(files_left, whole);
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
    // Where, whatever the wrapping did to the long path.
    std::string joined;
    for (char c : texts)
        if (c != ' ')
            joined += c;
    EXPECT_NE(joined.find("in" + (remote / "project").string() + "onfixture."), std::string::npos) << texts;
    h.screenshot("sftp-switched-transfers-dark");
}
