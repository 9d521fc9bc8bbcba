#include "app/keychain/key_tasks.h"
#include "base/log.h"
#include "vornhale_core/keys/openssh_key.h"
#include "vornhale_core/keys/tests/ssh_keygen.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace vh::app {
namespace {

// Background jobs run on a real thread of their own; UI updates wait in a queue the test drains, as the UI loop would.
class TestExecutor final : public KeyTaskExecutor {
public:
    void run_in_background(std::function<void()> job) override { m_background.push_back(std::move(job)); }
    void run_on_ui(std::function<void()> update) override
    {
        std::lock_guard lock(m_mutex);
        m_ui.push_back(std::move(update));
    }

    // Runs the oldest (or newest) background job to completion off this thread.
    void run_background(bool newest = false)
    {
        ASSERT_FALSE(m_background.empty());
        auto job = newest ? std::move(m_background.back()) : std::move(m_background.front());
        newest ? m_background.pop_back() : m_background.pop_front();
        std::thread(std::move(job)).join();
    }
    void run_ui()
    {
        std::deque<std::function<void()>> updates;
        {
            std::lock_guard lock(m_mutex);
            updates.swap(m_ui);
        }
        for (auto& u : updates)
            u();
    }
    void run_all()
    {
        while (!m_background.empty())
            run_background();
        run_ui();
    }

private:
    std::deque<std::function<void()>> m_background;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_ui;
};

class FakeDialog final : public KeyDialogUpdates {
public:
    void set_private_key_text(std::string text) override { private_key = std::move(text); }
    void set_private_key_error(std::string message) override { private_key_error = std::move(message); }
    void clear_key_errors() override { private_key_error.reset(); }
    void set_preview(std::optional<KeyPreview> p) override { preview = std::move(p); }
    void set_generating(bool g) override { generating = g; }
    const std::string& preview_source() const override { return source; }
    void rerender() override { ++renders; }
    void fail_submit(std::string message) override { submit_error = std::move(message); }
    std::optional<Uuid> editing_id() const override { return editing; }
    Result<void> save_key(const SshKey& key) override
    {
        written_id = editing;
        written = key;
        if (write_fails)
            return fail("disk full", ErrorKind::Io);
        closed = true;
        return ok();
    }

    std::string private_key;
    std::optional<std::string> private_key_error;
    std::optional<KeyPreview> preview;
    bool generating { true };
    std::string source;
    int renders { 0 };
    std::optional<std::string> submit_error;
    std::optional<Uuid> editing;
    bool write_fails { false };
    std::optional<Uuid> written_id;
    std::optional<SshKey> written;
    bool closed { false };
};

std::string generated_key(SshKeyType type = SshKeyType::Ed25519)
{
    return generate_key_pair(type).value_or_abort("key generation works in tests").private_key;
}

TEST(KeyGenerateTask, FillsTheFormAndPreview)
{
    auto executor = std::make_shared<TestExecutor>();
    auto dialog = std::make_shared<FakeDialog>();
    dialog->private_key_error = "Generate a key pair before saving";
    key_generate_task(executor, dialog, SshKeyType::Ed25519);
    EXPECT_TRUE(dialog->generating); // nothing applied before the UI turn
    executor->run_all();

    EXPECT_FALSE(dialog->generating);
    EXPECT_FALSE(dialog->private_key_error.has_value());
    ASSERT_TRUE(dialog->preview.has_value());
    auto inspection = inspect_private_key(dialog->private_key);
    ASSERT_TRUE(inspection.has_value());
    EXPECT_EQ(dialog->preview->public_key, inspection->public_key);
    EXPECT_EQ(dialog->preview->fingerprint, inspection->fingerprint);
    EXPECT_FALSE(dialog->preview->is_encrypted);
    EXPECT_EQ(dialog->preview->key_type, SshKeyType::Ed25519);
    EXPECT_EQ(dialog->renders, 1);
}

// The app's globals, the executor's owner among them, go at quit while the pool still runs a generation: the job
// keeps the executor for the result it posts (it read freed memory before).
TEST(KeyGenerateTask, AJobStillRunningWhenTheExecutorsOwnerLetsGoPostsItsResult)
{
    std::function<void()> job;
    std::vector<std::function<void()>> posted;
    struct HeldExecutor final : KeyTaskExecutor {
        std::function<void()>* job;
        std::vector<std::function<void()>>* posted;
        void run_in_background(std::function<void()> j) override { *job = std::move(j); }
        void run_on_ui(std::function<void()> update) override { posted->push_back(std::move(update)); }
    };
    auto executor = std::make_shared<HeldExecutor>();
    executor->job = &job;
    executor->posted = &posted;
    std::weak_ptr<KeyTaskExecutor> weak = executor;
    auto dialog = std::make_shared<FakeDialog>();
    key_generate_task(executor, dialog, SshKeyType::Ed25519);
    executor.reset();
    EXPECT_FALSE(weak.expired());
    std::thread(job).join();
    job = nullptr;
    EXPECT_TRUE(weak.expired());
    ASSERT_EQ(posted.size(), 1u);
    posted.front()();
    EXPECT_TRUE(dialog->preview.has_value());
}

TEST(KeyGenerateTask, ResultForAClosedDialogIsDropped)
{
    auto executor = std::make_shared<TestExecutor>();
    auto dialog = std::make_shared<FakeDialog>();
    std::weak_ptr<FakeDialog> weak = dialog;
    key_generate_task(executor, dialog, SshKeyType::Ed25519);
    dialog.reset();
    executor->run_all(); // must not touch the freed dialog (the sanitizer would tell)
    EXPECT_TRUE(weak.expired());
}

TEST(KeyPreviewTask, OnlyTheLatestTextTakesEffect)
{
    auto executor = std::make_shared<TestExecutor>();
    auto dialog = std::make_shared<FakeDialog>();
    const std::string first = generated_key();
    const std::string second = "\n  " + generated_key() + "\n";

    dialog->source = first;
    key_preview_task(executor, dialog, first);
    dialog->source = second;
    key_preview_task(executor, dialog, second);
    // The newer task finishes first; the older result arrives last and must not win.
    executor->run_background(/*newest=*/true);
    executor->run_background();
    executor->run_ui();

    ASSERT_TRUE(dialog->preview.has_value());
    EXPECT_EQ(dialog->preview->fingerprint, inspect_private_key(second)->fingerprint);
    EXPECT_EQ(dialog->renders, 1);
}

TEST(KeyPreviewTask, AnUnreadableTextEmptiesThePreview)
{
    auto executor = std::make_shared<TestExecutor>();
    auto dialog = std::make_shared<FakeDialog>();
    dialog->preview = KeyPreview { "old", "old", false, SshKeyType::Ed25519 };
    dialog->source = "-----BEGIN OPENSSH PRIVATE KEY-----\nbroken";
    key_preview_task(executor, dialog, dialog->source);
    executor->run_all();
    EXPECT_FALSE(dialog->preview.has_value());
    EXPECT_FALSE(dialog->private_key_error.has_value()); // no message while typing
}

struct SaveCase {
    const char* name;
    bool import_mode;
    bool editing;
    std::string passphrase;
    bool key_is_encrypted;     // the key typed into the form
    bool expect_encrypted;     // what is stored
    bool expect_text_unchanged; // the stored text is the trimmed typed text
};

TEST(KeySaveTask, StoresTheKeyAsTheModeAsks)
{
    const std::string plain = generated_key();
    auto protected_key = encrypt_private_key(generated_key(), "old passphrase");
    ASSERT_TRUE(protected_key.has_value());
    const SaveCase cases[] = {
        { "generate with passphrase", false, false, "secret", false, true, false },
        { "generate without passphrase", false, false, "", false, false, true },
        { "import plain with passphrase", true, false, "secret", false, false, true },
        { "import protected with passphrase", true, false, "old passphrase", true, true, true },
        { "edit in generate mode", false, true, "secret", false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto executor = std::make_shared<TestExecutor>();
        auto dialog = std::make_shared<FakeDialog>();
        if (c.editing)
            dialog->editing = Uuid::new_v7();
        const std::string key = c.key_is_encrypted ? *protected_key : plain;
        KeySubmit submit { .values = { "  My key  ", SshKeyType::Rsa4096, c.passphrase, "\n\n" + key + "  \n" },
                           .import_mode = c.import_mode };
        key_save_task(executor, dialog, submit);
        executor->run_all();

        ASSERT_FALSE(dialog->submit_error.has_value()) << *dialog->submit_error;
        ASSERT_TRUE(dialog->written.has_value());
        EXPECT_TRUE(dialog->closed);
        EXPECT_EQ(dialog->written_id, dialog->editing);
        const SshKey& stored = *dialog->written;
        EXPECT_EQ(stored.name, "My key");
        EXPECT_EQ(stored.key_type, SshKeyType::Ed25519); // from the key, not the select
        EXPECT_EQ(stored.is_encrypted, c.expect_encrypted);
        EXPECT_EQ(stored.passphrase, c.passphrase.empty() ? std::nullopt : std::optional(c.passphrase));
        if (c.expect_text_unchanged) {
            EXPECT_EQ(stored.private_key, key.substr(0, key.size() - 1)); // trimmed of its final LF
        } else {
            EXPECT_NE(stored.private_key, key);
        }
        auto inspection = inspect_private_key(stored.private_key);
        ASSERT_TRUE(inspection.has_value());
        EXPECT_EQ(stored.fingerprint, inspection->fingerprint);
        EXPECT_EQ(stored.public_key, inspection->public_key);
    }
}

TEST(KeySaveTask, AnUnreadableKeyKeepsTheDialogOpen)
{
    struct Case {
        const char* name;
        std::string key;
        const char* passphrase;
        const char* prefix;
    } cases[] = {
        { "corrupted", "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----", "",
          "Enter a valid OpenSSH private key: " },
        { "corrupted with passphrase", "garbage", "pw", "Enter a valid OpenSSH private key: " },
        { "ecdsa", "", "", "Unsupported SSH key algorithm: ecdsa-sha2-nistp256" },
    };
    core::key_testing::TempDir dir;
    core::key_testing::keygen(dir.path() / "ecdsa", "ecdsa");
    cases[2].key = core::key_testing::read_file(dir.path() / "ecdsa");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto executor = std::make_shared<TestExecutor>();
        auto dialog = std::make_shared<FakeDialog>();
        key_save_task(executor, dialog, KeySubmit { .values = { "k", SshKeyType::Ed25519, c.passphrase, c.key } });
        executor->run_all();
        ASSERT_TRUE(dialog->submit_error.has_value());
        EXPECT_TRUE(dialog->submit_error->starts_with(c.prefix)) << *dialog->submit_error;
        EXPECT_FALSE(dialog->written.has_value());
        EXPECT_FALSE(dialog->closed);
    }
}

TEST(KeySaveTask, AFailedWriteKeepsTheDialogOpenWithTheError)
{
    auto executor = std::make_shared<TestExecutor>();
    auto dialog = std::make_shared<FakeDialog>();
    dialog->write_fails = true;
    key_save_task(executor, dialog, KeySubmit { .values = { "k", SshKeyType::Ed25519, "", generated_key() } });
    executor->run_all();
    EXPECT_FALSE(dialog->closed);
    EXPECT_EQ(dialog->submit_error, "disk full");
}

} // namespace
} // namespace vh::app
