// A journey's scratch folder whose "local" folder is the home folder (where the SFTP browser's left pane starts) for
// the test; the old home comes back and the folder goes after it.
//
//     class StrandedJourney : public LocalHomeJourney {};
//     TEST_F(StrandedJourney, ...) { write_file(local / "notes.txt", "notes\n"); ... }
#pragma once

#include "base/uuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vh::app::testing {

class LocalHomeJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path()
            / (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "-"
               + Uuid::new_v4().to_string());
        local = root / "local";
        std::filesystem::create_directories(local);
        if (const char* home = std::getenv("HOME"))
            m_saved_home = home;
        setenv("HOME", local.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_saved_home)
            setenv("HOME", m_saved_home->c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path root, local;

private:
    std::optional<std::string> m_saved_home;
};

} // namespace vh::app::testing
