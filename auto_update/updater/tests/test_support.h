// Shared by the updater tests: a temporary folder and a publisher's keys made once per test binary.
#pragma once

#include "auto_update/testing/release_fixture.h"
#include "auto_update/updater/auto_updater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

} // namespace vh::update::test
