// Shared by the updater tests: a temporary folder, a publisher's keys made once per test binary, and a UI-thread
// queue that the test drains.
#pragma once

#include "auto_update/testing/release_fixture.h"
#include "auto_update/updater/auto_updater.h"
#include "base/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace vh::update::test {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vh-update-test-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// One key set per test binary: openssl key generation is the slow part.
inline const testing::PublisherKeys& publisher_keys()
{
    static TempDir dir;
    static testing::PublisherKeys keys = testing::PublisherKeys::create(dir.path).value_or_abort("openssl makes keys");
    return keys;
}

inline std::string bytes_text(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

// The UI thread's queue: tasks post here and the test runs what arrives.
struct UiQueue {
    ChannelPair<std::function<void()>> pair = channel<std::function<void()>>();
    std::function<void(std::function<void()>)> poster()
    {
        return [tx = pair.sender](std::function<void()> fn) mutable { (void)tx.send(std::move(fn)); };
    }
    // Runs posted functions until `done` holds or the time runs out.
    bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            auto left = deadline - std::chrono::steady_clock::now();
            if (left <= decltype(left)::zero())
                return false;
            if (auto fn = pair.receiver.recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(left)))
                (*fn)();
        }
        return true;
    }
    void run_pending()
    {
        while (auto fn = pair.receiver.try_recv())
            (*fn)();
    }
};

} // namespace vh::update::test
