// The SFTP tab a journey drives: the browser's view, its "SFTP" tab opened by a click, the right pane connected to the
// sshd fixture saved as a host (host key accepted and saved), and where a listed entry's row is drawn.
//
//     auto view = connect_right_pane(h);
//     ASSERT_TRUE(view);
//     auto at = row_point(h, *view, 1, "notes.txt");
#pragma once

#include "app/sftp/sftp_view.h"
#include "app/ssh/entries.h"
#include "app/tabs/tab_manager.h"
#include "app/testing/app_harness.h"
#include "app/testing/journey.h"
#include "app/workspace/main_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vh::app::testing {

inline std::optional<ui::Entity<SftpView>> sftp_view(ui::App& app)
{
    auto* global = app.try_global<MainShellGlobal>();
    auto shell = global ? global->shell.upgrade() : std::nullopt;
    if (!shell)
        return std::nullopt;
    return shell->read(app).sftp_view().downcast<SftpView>();
}

// The workspace's "SFTP" tab, drawn as an icon: a click on it.
inline void open_sftp_tab(AppHarness& h)
{
    auto tabs = h.app().global<TabManagerGlobal>().manager;
    for (const auto& tab : tabs.read(h.app()).tabs())
        if (tab.title == "SFTP")
            h.click_id("tab#" + std::to_string(tab.id));
}

// A saved host "fixture" for the sshd fixture and the SFTP tab with the right pane connected to it.
inline std::optional<ui::Entity<SftpView>> connect_right_pane(AppHarness& h)
{
    using namespace std::chrono_literals;
    save_fixture_host(h, "fixture");
    open_sftp_tab(h);
    if (!h.wait_until([&] { return drawn(h, "fixture"); }, 20s, "host picker"))
        return std::nullopt;
    // The picker chooses a host on a double click (one click marks it).
    if (auto at = h.find_text("fixture"))
        h.test_app().simulate_click(h.window(), at->center(), {}, 2);
    if (!h.wait_until([&] { return drawn(h, "Accept & Save"); }, 30s, "host-key question"))
        return std::nullopt;
    h.click_text("Accept & Save");
    auto view = sftp_view(h.app());
    if (!view || !h.wait_until([&] { return view->read(h.app()).connection(1).state.status == SftpPaneStatus::Ready; }, 30s,
                               "remote home listed"))
        return std::nullopt;
    return view;
}

// The centre of the row listing `name` in `pane` (0 left, 1 right), when it is drawn.
inline std::optional<ui::Point> row_point(AppHarness& h, const ui::Entity<SftpView>& view, PaneIndex pane,
                                          std::string_view name)
{
    auto rows = view.read(h.app()).pane(pane).rows;
    for (size_t i = 0; rows && i < rows->size(); ++i)
        if ((*rows)[i].entry.name == name && !(*rows)[i].is_parent_row)
            if (auto b = h.find_id(std::string(pane == 0 ? "sftp-left" : "sftp-right") + "-row-"
                                   + display_name((*rows)[i].entry.path)))
                return b->center();
    return std::nullopt;
}

// A double click on the row listing `name` in `pane`, once the listing has settled (folders first): the browser
// opens a file so.
inline void double_click_row(AppHarness& h, const ui::Entity<SftpView>& view, PaneIndex pane, std::string_view name)
{
    ASSERT_TRUE(h.wait_until([&] { return row_point(h, view, pane, name).has_value(); }, std::chrono::seconds(20),
                             "the row shown"));
    h.pump_for(std::chrono::milliseconds(300));
    auto at = row_point(h, view, pane, name);
    ASSERT_TRUE(at);
    h.test_app().simulate_click(h.window(), *at);
    h.test_app().simulate_click(h.window(), *at, {}, 2);
}

// The hidden temporary (".NAME.xxxxxx.part") a transfer of `name` is writing in `folder`, once some bytes are in it.
inline std::optional<std::filesystem::path> partial_file(const std::filesystem::path& folder, std::string_view name)
{
    const std::string start = "." + std::string(name) + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        auto file = entry.path().filename().string();
        if (file.starts_with(start) && file.ends_with(".part") && entry.file_size(ec) > 0)
            return entry.path();
    }
    return std::nullopt;
}

} // namespace vh::app::testing
