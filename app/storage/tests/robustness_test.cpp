// Bad days: a writer killed mid-write, and parsers fed mangled input.
#include "app/storage/kv.h"
#include "app/storage/known_hosts.h"
#include "app/storage/privacy.h"
#include "app/storage/settings.h"
#include "app/storage/tests/temp_dir.h"
#include "app/storage/unlock_pin.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using vh::app::testing::TempDir;

// The child commits in an endless loop until SIGKILL stops it at an arbitrary point. The parent
// then reopens the same file and checks that it is whole and that committed rows survived.
TEST(Robustness, WriterKilledMidWriteLosesNothingCommitted)
{
    TempDir dir;
    auto file = dir.path() / "app.sqlite";
    {
        // This handle lives in its own block so that it is gone before the fork: an SQLite
        // connection must not be carried into a child process.
        auto db = open_app_database_at(file);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(kv_set_text(*db, "before", "kept").has_value());
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto db = open_app_database_at(file);
        // _exit leaves without running the exit handlers the child inherited from the test runner.
        if (!db)
            ::_exit(1);
        (void)::write(ready[1], "x", 1);
        // For i = 53 the fill letter is 'b' (53 % 26 = 1) and the row replaced is big3 (53 % 50),
        // so old rows keep being overwritten.
        for (uint64_t i = 0;; ++i) {
            auto tx = db->transaction();
            std::string big(4096, static_cast<char>('a' + i % 26));
            (void)kv_set_text(*db, "counter", std::to_string(i));
            (void)kv_set_text(*db, "big" + std::to_string(i % 50), big);
            (void)tx->commit();
        }
    }
    // The byte arrives once the child has the database open, so the 300 ms go to writing rather
    // than opening.
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    auto db = open_app_database_at(file);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    auto check = db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(*check->step());
    EXPECT_EQ(check->column_text(0), "ok");
    EXPECT_EQ(*kv_get_text(*db, "before"), "kept");
    // Which number the counter reached depends on timing, so only its presence is checked.
    EXPECT_TRUE(kv_get_text(*db, "counter")->has_value());
}

TEST(Robustness, ParsersSurviveMangledInput)
{
    // Every parser gets every seed, so the JSON readers also see a host line and the host parser
    // sees JSON. Results are dropped: the test is that the calls return.
    const std::string seeds[] = {
        R"({"allowAutoUpdates":false,"theme":{"mode":"fixed"},"keyboard":{"bindings":[{"commandId":"a","keys":["b"]}]}})",
        R"({"appFontSize":"large","terminalFontSize":13.5})",
        R"({"lockOnSystemLock":false,"clipboardClearSeconds":null})",
        R"({"salt":"00","hash":"11","version":2,"failedAttempts":1})",
        "[127.0.0.1]:2222,alpha ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFEahm6YHcaB/AaDPD4TabXIuaPT5y/qr9oErPQslxZC c\n",
    };
    // The fixed seed gives the same 2500 inputs (5 seeds, 500 rounds) on each run, so a failure
    // can be replayed.
    std::mt19937 rng(12345);
    for (const auto& seed : seeds) {
        for (int round = 0; round < 500; ++round) {
            std::string text = seed;
            int edits = 1 + static_cast<int>(rng() % 4);
            // An erase can empty the text, and rng() % 0 would be undefined, hence the second
            // condition.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                size_t at = rng() % text.size();
                switch (rng() % 3) {
                case 0: text[at] = static_cast<char>(rng() % 256); break;
                case 1: text.erase(at, 1 + rng() % 3); break;
                // The literal has 15 characters, so index 15 picks its terminating NUL and puts a
                // zero byte inside the text.
                default: text.insert(at, 1, "{}[]\",:|*!\n\r 0-"[rng() % 16]); break;
                }
            }
            (void)device_ui_settings_from_json(text);
            (void)json::from_text<DevicePrivacySettings>(text);
            (void)json::from_text<AccountPrivacySettings>(text);
            (void)json::from_text<StoredUnlockPin>(text);
            // This reader takes a parsed value, so it runs only when the mangled text is still
            // JSON.
            if (auto value = json::parse(text))
                (void)app_settings_from_json(*value);
            (void)parse_known_hosts(text);
        }
    }
}
