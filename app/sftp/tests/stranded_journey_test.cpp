// Temporaries a broken upload left on a saved host, through the real browser: the record names the host key its
// session verified, and only a later session that verified the same key removes the file, whatever else the vault
// has come to trust for the host's address since.
#include "app/sftp/sftp_view.h"
#include "app/storage/database.h"
#include "app/storage/stranded_temporaries.h"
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

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct FileStamp {
    uintmax_t size = 0;
    fs::file_time_type modified;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const fs::path& path) { return { fs::file_size(path), fs::last_write_time(path) }; }

class StrandedJourney : public LocalHomeJourney {};

} // namespace

// The first machine's SFTP server is killed mid-upload: its temporary stays, recorded with the key that session
// verified. Another machine takes the address and port, offering only another key type; each of Accept Once and
// Accept & Save lets its session in, and its sweep leaves the file at the recorded path (of the same size and time)
// and the record alone. Once the first machine is back, its own key's session removes its temporary.
TEST_F(StrandedJourney, OnlyASessionVerifiedWithTheRecordedKeyRemovesTheTemporary)
{
    auto filter = log::Filter::parse("warn,vornhale::sftp=debug");
    SftpLog logged(filter.has_value() ? *filter : log::Filter());
    // The browser's sweeps of recorded temporaries, as they finish.
    auto sweeps = [&] { return logged.count_starting("looked at "); };
    HarnessOptions options;
    options.sshd = true;
    options.sshd_sftp_in_home = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "stranded"));
    core::testing::SshdServer& first = *h.sshd();
    const auto first_key = first.known_hosts().front();
    {
        std::ofstream big(local / "big.bin", std::ios::binary);
    }
    fs::resize_file(local / "big.bin", uint64_t { 1 } << 30);
    const fs::path remote = first.home() / "up";
    fs::create_directories(remote);

    auto view = connect_right_pane(h);
    ASSERT_TRUE(view);
    const Uuid host_id = *view->read(h.app()).connection(1).host_id;
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) {
        SftpDrag drag;
        drag.from = 0;
        drag.items = { SftpItem { (local / "big.bin").string(), false } };
        v.drop_entries_on_folder(drag, 1, remote.string(), h.window(), cx);
    });
    ASSERT_TRUE(h.wait_until([&] { return partial_file(remote, "big.bin").has_value(); }, 30s, "the upload under way"));
    signal_fixture_sftp_servers(h, SIGKILL);

    const AppDatabase& database = h.app().global<AppDatabase>();
    auto records = [&] {
        auto listed = stranded_temporaries_of(database, host_id.to_string());
        return listed.has_value() ? *listed : std::vector<StrandedTemporary> {};
    };
    // The batch's end is awaited too: its clean-up reads back what the server still reports of the temporary and
    // records that, in place of the size range the writes could have left.
    ASSERT_TRUE(h.wait_until([&] { return records().size() == 1 && !drawn(h, "Uploading"); }, 30s,
                             "the temporary recorded, the upload ended"));
    const StrandedTemporary record = records().front();
    const fs::path temp = record.path;
    ASSERT_TRUE(fs::exists(temp)) << temp;
    ASSERT_TRUE(record.server);
    EXPECT_EQ(record.server->host_key, first_key.key_type + " " + first_key.fingerprint);
    const FileStamp left = file_stamp(temp);

    // Another machine at the same address and port, with only another key type. Both fixtures serve this
    // computer's files, so the recorded path names a file of the same size and time there.
    const uint16_t port = first.port();
    first.stop();
    core::testing::SshdOptions other_options;
    other_options.host_key_types = { "ecdsa" };
    other_options.sftp_in_home = true;
    other_options.port = port;
    auto second = core::testing::SshdServer::start(other_options);
    ASSERT_TRUE(second.has_value()) << second.error().to_string();
    ASSERT_TRUE((*second)->authorize({ {}, h.sshd_private_key(), h.sshd_public_key() }).has_value());

    for (const char* answer : { "Accept Once", "Accept & Save" }) {
        SCOPED_TRACE(answer);
        const size_t before = sweeps();
        view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.use_this_computer(1, cx); });
        view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host_id, cx); });
        ASSERT_TRUE(h.wait_until([&] { return drawn(h, "Verify Host Fingerprint") && drawn(h, answer); }, 30s,
                                 "the other machine's key asked about"));
        h.click_text(answer);
        ASSERT_TRUE(h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; },
                                 30s, "the other machine listed"));
        // Its sweep has run, or has taken the file.
        ASSERT_TRUE(h.wait_until([&] { return sweeps() > before || !fs::exists(temp); }, 30s,
                                 "the other machine's sweep"));
        ASSERT_TRUE(fs::exists(temp));
        EXPECT_EQ(file_stamp(temp), left);
        EXPECT_EQ(records(), std::vector<StrandedTemporary> { record });
    }

    // The first machine back: its own key's session removes its temporary.
    (*second)->stop();
    ASSERT_TRUE(first.start_again().has_value());
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.use_this_computer(1, cx); });
    view->update(h.app(), [&](SftpView& v, ui::Context<SftpView>& cx) { v.connect_pane(1, host_id, cx); });
    ASSERT_TRUE(h.wait_until([&] { return !fs::exists(temp) && records().empty(); }, 30s,
                             "the first machine's temporary removed"));
    EXPECT_FALSE(drawn(h, "Verify Host Fingerprint"));
}
