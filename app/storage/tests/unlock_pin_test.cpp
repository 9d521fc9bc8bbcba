/*
 * Exercises the unlock PIN against a real migrated database, and the Windows Hello check against
 * scripted answers. The PIN tests write through set_unlock_pin or store_unlock_pin, then read back
 * both the parsed record and the raw kv text, so the stored form is checked as well as the
 * behaviour. Waiting times are tested by passing `now` to check_unlock_pin instead of sleeping.
 * The overlap test runs checks on several threads against one account. The Windows Hello tests
 * cover the mapping of answers to results, then the hand-over from a worker thread to the
 * receiver.
 */
#include "app/storage/tests/test_db.h"
#include "app/storage/unlock_pin.h"
#include "sqlite/digest.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;
using vh::app::testing::TestDatabase;
using vh::platform::BiometricResult;
using vh::platform::ScriptedBiometricVerifier;

namespace {

// The least DevicePrivacyState can be built on: no timers, clipboard or windows, and a clock that
// stands still. Only `active` varies between tests.
class NullHost : public PrivacyHost {
public:
    Clock::time_point now() override { return {}; }
    std::unique_ptr<ScheduledTask> start_timer(Clock::duration, std::function<void()>) override { return nullptr; }
    void write_clipboard_text(const std::string&) override {}
    std::optional<std::string> read_clipboard_text() override { return std::nullopt; }
    std::optional<Uuid> active_account_id() override { return active; }
    std::vector<Uuid> unlocked_account_ids() override { return {}; }
    void lock_all_accounts() override {}
    void refresh_windows() override {}
    // Tests that look at the live settings set this before calling `load_for_account()`.
    std::optional<Uuid> active;
};

class UnlockPin : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the database must stay above the two
    // accounts that are inserted into it.
    TestDatabase db;
    NullHost host;
    Uuid account = db.add_account();
    Uuid other = db.add_account();
};

} // namespace

TEST_F(UnlockPin, SetVerifyAndDisable)
{
    host.active = account;
    DevicePrivacyState privacy(db.database(), host);
    privacy.load_for_account();

    EXPECT_FALSE(verify_unlock_pin(db.database(), account, "1234")); // no PIN yet
    ASSERT_TRUE(set_unlock_pin(privacy, db.database(), account, "1234").has_value());
    EXPECT_TRUE(privacy.account_settings().pin_unlock);
    // The flag is checked twice: in the live state above and here as saved in the database.
    EXPECT_TRUE(load_account_privacy_settings(db.database(), account).pin_unlock);

    auto stored = load_unlock_pin(db.database(), account);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->version, PinHashVersion::Argon2id);
    auto text = db.scoped_kv(account, "unlock_pin");
    ASSERT_TRUE(text.has_value());
    // Not stored as a value of its own; the digits may well turn up inside the salt's or the hash's hex.
    EXPECT_EQ(text->find("\"1234\""), std::string::npos);
    // The quoted search above would miss a PIN written as a JSON number, which would follow a
    // colon without quotes.
    EXPECT_EQ(text->find(":1234"), std::string::npos);
    // The salt is expected in the text as hex, which also shows that the searches above looked at
    // the real record.
    EXPECT_NE(text->find("\"salt\":\"" + to_hex(stored->salt) + "\""), std::string::npos);

    EXPECT_TRUE(verify_unlock_pin(db.database(), account, "1234"));
    EXPECT_FALSE(verify_unlock_pin(db.database(), account, "1235"));
    // `other` has no record of its own, so a PIN must not carry over from one account to the next.
    EXPECT_FALSE(verify_unlock_pin(db.database(), other, "1234"));

    // The same PIN again: a new salt and hash, and it still verifies.
    ASSERT_TRUE(set_unlock_pin(privacy, db.database(), account, "1234").has_value());
    auto again = load_unlock_pin(db.database(), account);
    EXPECT_NE(again->salt, stored->salt);
    EXPECT_NE(again->hash, stored->hash);
    EXPECT_TRUE(verify_unlock_pin(db.database(), account, "1234"));

    ASSERT_TRUE(disable_pin_unlock(privacy, db.database(), account).has_value());
    // The row itself has to go, not only the flag; otherwise the old hash would still verify.
    EXPECT_EQ(db.scoped_kv(account, "unlock_pin"), std::nullopt);
    EXPECT_FALSE(privacy.account_settings().pin_unlock);
    EXPECT_FALSE(verify_unlock_pin(db.database(), account, "1234"));
}

TEST_F(UnlockPin, AnotherAccountsFlagIsSavedWithoutTouchingTheLiveOne)
{
    // The live state belongs to `account` while the PIN is set for `other`, so set_pin_flag has to
    // load the settings of `other` from the database and leave the live ones alone.
    host.active = account;
    DevicePrivacyState privacy(db.database(), host);
    privacy.load_for_account();
    ASSERT_TRUE(set_unlock_pin(privacy, db.database(), other, "0000").has_value());
    EXPECT_FALSE(privacy.account_settings().pin_unlock);
    EXPECT_TRUE(load_account_privacy_settings(db.database(), other).pin_unlock);
}

TEST_F(UnlockPin, WrongGuessesMustWaitLongerAndLonger)
{
    DevicePrivacyState privacy(db.database(), host);
    ASSERT_TRUE(set_unlock_pin(privacy, db.database(), account, "424242").has_value());
    // A fixed time in Unix milliseconds, moved forward by hand, makes each expected wait exact.
    uint64_t now = 1'700'000'000'000;
    // Failures 1 to 3 are free: the count rises, but the stored retry time stays 0.
    for (uint32_t i = 1; i <= free_pin_attempts; ++i) {
        EXPECT_EQ(check_unlock_pin(db.database(), account, "000000", now), PinCheck::Wrong);
        EXPECT_EQ(load_unlock_pin(db.database(), account)->retry_after_unix_ms, 0u);
    }
    // The fourth wrong PIN starts a 30-second wait; inside it even the right PIN is not checked.
    EXPECT_EQ(check_unlock_pin(db.database(), account, "000000", now), PinCheck::Wrong);
    EXPECT_EQ(load_unlock_pin(db.database(), account)->retry_after_unix_ms, now + 30'000);
    EXPECT_EQ(check_unlock_pin(db.database(), account, "424242", now + 29'999), PinCheck::TooSoon);
    // The try made too soon left the count at 4, so trying during a wait does not lengthen it.
    EXPECT_EQ(load_unlock_pin(db.database(), account)->failed_attempts, 4u);

    // Exactly at the retry time a try is checked again, because only an earlier time counts as too
    // soon.
    now += 30'000;
    EXPECT_EQ(check_unlock_pin(db.database(), account, "000000", now), PinCheck::Wrong);
    // The fifth failure doubles the wait: 30 s becomes 60 s, counted from the time of this try and
    // not from the previous wait.
    EXPECT_EQ(load_unlock_pin(db.database(), account)->retry_after_unix_ms, now + 60'000);
    now += 60'000;
    EXPECT_EQ(check_unlock_pin(db.database(), account, "424242", now), PinCheck::Verified);
    // A right PIN clears both fields, so the next wrong one is free again.
    auto reset = load_unlock_pin(db.database(), account);
    EXPECT_EQ(reset->failed_attempts, 0u);
    EXPECT_EQ(reset->retry_after_unix_ms, 0u);

    EXPECT_EQ(pin_retry_delay(3), 0ms);
    // Six failures are three past the free ones, which gives two doublings: 30 s, 60 s, 120 s.
    EXPECT_EQ(pin_retry_delay(6), 120s);
    // Forty failures would give far more than an hour without the cap.
    EXPECT_EQ(pin_retry_delay(40), 1h);
}

// Checks run on background threads while the hash takes its time: every wrong PIN of overlapping checks counts,
// and a PIN set while checks run is the one that stays.
TEST_F(UnlockPin, OverlappingChecksKeepEveryFailureAndANewPin)
{
    DevicePrivacyState privacy(db.database(), host);
    ASSERT_TRUE(set_unlock_pin(privacy, db.database(), account, "424242").has_value());
    const uint64_t now = 1'700'000'000'000;
    {
        // As many checks as there are free attempts: none of them starts a wait, so each must
        // answer Wrong and not TooSoon, whatever the order.
        std::vector<std::thread> checks;
        for (uint32_t i = 0; i < free_pin_attempts; ++i)
            checks.emplace_back([&] { EXPECT_EQ(check_unlock_pin(db.database(), account, "000000", now), PinCheck::Wrong); });
        for (auto& t : checks)
            t.join();
    }
    // A lower count would mean that one check wrote its record over another's failure.
    EXPECT_EQ(load_unlock_pin(db.database(), account)->failed_attempts, free_pin_attempts);

    // Hashed before the threads start, so that only the store races with the checks.
    auto record = new_unlock_pin_record("1111");
    ASSERT_TRUE(record.has_value());
    std::vector<std::thread> checks;
    // The results are ignored because they depend on timing: a check may meet the old PIN, the new
    // one, or a wait started by the other check.
    for (int i = 0; i < 2; ++i)
        checks.emplace_back([&] { (void)check_unlock_pin(db.database(), account, "000000", now); });
    ASSERT_TRUE(store_unlock_pin(privacy, db.database(), account, *record).has_value());
    for (auto& t : checks)
        t.join();
    auto stored = load_unlock_pin(db.database(), account);
    ASSERT_TRUE(stored.has_value());
    // Salt and hash are compared, not whole records, since a late check may rightly have added a
    // failure to the new PIN's count.
    EXPECT_EQ(stored->salt, record->salt);
    EXPECT_EQ(stored->hash, record->hash);
    // An hour later is past any wait the two checks could have caused, as no delay is longer than
    // that.
    EXPECT_EQ(check_unlock_pin(db.database(), account, "1111", now + 3'600'000), PinCheck::Verified);
}

TEST_F(UnlockPin, StoredRecordForms)
{
    // The original form (no version): SHA-256 of salt + PIN, still read.
    StoredUnlockPin legacy;
    // Built by hand, because new records are made with Argon2id and the old form can no longer be
    // produced through set_unlock_pin.
    legacy.salt.fill(7);
    std::vector<uint8_t> input(legacy.salt.begin(), legacy.salt.end());
    input.insert(input.end(), { '9', '8', '7', '6' });
    legacy.hash = sha256(input);
    // Version, count and retry time are left out on purpose: they must default to SHA-256, 0 and
    // 0.
    std::string text = R"({"salt":")" + to_hex(legacy.salt) + R"(","hash":")" + to_hex(legacy.hash) + R"("})";
    {
        // The lock ends with this block, before load_unlock_pin takes its own.
        auto lock = db.lock();
        ASSERT_TRUE(scoped_kv_set_text(*lock, account, "unlock_pin", text).has_value());
    }
    EXPECT_EQ(load_unlock_pin(db.database(), account)->version, PinHashVersion::Sha256);
    EXPECT_TRUE(verify_unlock_pin(db.database(), account, "9876"));

    struct Case {
        const char* name;
        std::string stored;
    };
    // Each case breaks one rule of the reader: 32 bytes per value, hex digits only, both values
    // present, a known version, and valid JSON.
    const Case unreadable[] = {
        { "short salt", R"({"salt":"abcd","hash":")" + std::string(64, '0') + R"("})" },
        { "not hex", R"({"salt":")" + std::string(64, 'z') + R"(","hash":")" + std::string(64, '0') + R"("})" },
        { "missing hash", R"({"salt":")" + std::string(64, '0') + R"("})" },
        { "unknown version", R"({"salt":")" + std::string(64, '0') + R"(","hash":")" + std::string(64, '0') +
                                 R"(","version":9})" },
        { "not json", "{" },
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        {
            auto lock = db.lock();
            ASSERT_TRUE(scoped_kv_set_text(*lock, account, "unlock_pin", c.stored).has_value());
        }
        EXPECT_EQ(load_unlock_pin(db.database(), account), std::nullopt);
        // Even an empty PIN must fail here: without a readable record there is nothing to compare
        // with.
        EXPECT_FALSE(verify_unlock_pin(db.database(), account, ""));
    }
}

TEST(WindowsHello, AnswersMapToTheirTexts)
{
    struct Case {
        BiometricResult result;
        const char* detail;
        const char* outcome; // "true", "false" or the error text
    };
    const Case cases[] = {
        { BiometricResult::Verified, "", "true" },
        { BiometricResult::Canceled, "", "false" },
        { BiometricResult::DeviceNotPresent, "", "No Windows Hello device was found" },
        { BiometricResult::NotConfiguredForUser, "", "Windows Hello is not set up for this user" },
        { BiometricResult::DisabledByPolicy, "", "Windows Hello is disabled by policy" },
        { BiometricResult::DeviceBusy, "", "Windows Hello is busy. Try again." },
        { BiometricResult::RetriesExhausted, "", "Too many failed Windows Hello attempts. Try again later." },
        { BiometricResult::Other, "", "Windows Hello verification failed" },
        { BiometricResult::StartFailed, "Class not registered", "Unable to start Windows Hello: Class not registered" },
        { BiometricResult::Interrupted, "The operation was aborted",
          "Windows Hello was interrupted: The operation was aborted" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        ScriptedBiometricVerifier verifier;
        verifier.push({ c.result, c.detail });
        auto r = request_windows_hello_verification(verifier, "Unlock Vornhale", std::nullopt);
        std::string_view want = c.outcome;
        // "true" and "false" stand for a returned value; any other text is the exact error message
        // expected.
        if (want == "true" || want == "false") {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, want == "true");
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), want);
        }
    }
}

TEST(WindowsHello, RunsOnTheGivenBackgroundThreadAndUnavailableOnLinux)
{
    auto verifier = std::make_shared<ScriptedBiometricVerifier>();
    verifier->push({ BiometricResult::Canceled, {} });
    std::thread worker;
    // The spawner runs inside this call, so `worker` is already set when the call returns and can
    // be joined below.
    auto rx = verify_with_windows_hello(verifier, "Confirm", std::nullopt,
                                        [&](std::function<void()> job) { worker = std::thread(std::move(job)); });
    auto answer = rx.recv();
    worker.join();
    ASSERT_TRUE(answer.has_value());
    // Two layers: the line above shows that an answer arrived, this one that the check ended
    // without an error.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(**answer); // cancelled: false, no error
    EXPECT_EQ(verifier->requests().at(0).owner, std::nullopt);
    EXPECT_EQ(verifier->requests().at(0).prompt, "Confirm");

    // The system verifier is expected to report a missing device here, which ends in the same text
    // as the scripted DeviceNotPresent case.
    auto system = platform::make_system_biometric_verifier();
    auto r = request_windows_hello_verification(*system, "x", 7);
    EXPECT_EQ(r.error().message(), "No Windows Hello device was found");
}
