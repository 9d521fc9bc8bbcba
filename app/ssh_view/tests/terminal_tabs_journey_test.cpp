// Terminal tabs of the real program answer the programs in them and follow the theme: a script in an SSH tab to
// the sshd fixture and in a local tab asks the terminal's questions and prints each reply it read; switching the
// appearance recolours the open tabs' background and ANSI colours.
#include "app/components/theme_access.h"
#include "app/ssh_view/ssh_terminal_view.h"
#include "app/terminal/tab_openers.h"
#include "app/terminal/terminal_component.h"
#include "app/testing/journey.h"
#include "app/testing/ssh_tab.h"
#include "terminal_ui/grid_text/grid_text.h"
#include "ui/test/image.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace vh;
using namespace vh::app;
using namespace vh::app::testing;
using namespace std::chrono_literals;

namespace {

// One entry per visible grid row, so an index into the result is a screen line counted from 0. The
// vector is empty when no terminal tab is active, which lets the waits below poll before a tab
// exists.
std::vector<std::string> screen_rows(AppHarness& h)
{
    std::vector<std::string> rows;
    auto view = active_terminal_view(h.app());
    if (!view)
        return rows;
    auto& runtime = const_cast<term_ui::TerminalView&>(view->read(h.app())).runtime();
    for (uint64_t row = 0; row < runtime.size().rows; ++row) {
        auto text = term_ui::grid_row_text(runtime.shared(), row);
        // Drops the padding on the right. In a blank row find_last_not_of gives npos, npos + 1
        // wraps to 0, and the whole row is erased to "".
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(std::move(text));
    }
    return rows;
}

// Matches the start of a row, not any part of it. An empty text matches as soon as the grid has a
// row at all.
bool screen_has_row(AppHarness& h, std::string_view text)
{
    for (const auto& row : screen_rows(h))
        if (row.starts_with(text))
            return true;
    return false;
}

std::filesystem::path queries_script()
{
    const char* source = std::getenv("VH_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "terminal_ui/view/tests/data/terminal_queries.sh";
}

// Runs the query script in the active tab and checks each printed reply against xterm's form.
void check_replies(AppHarness& h)
{
    // The same path is typed in both tabs, so the fixture's shell must see the source tree too.
    // The echoed command does not contain "queries done", so only the script's output ends the
    // wait.
    h.type("bash " + queries_script().string() + "\n");
    ASSERT_TRUE(h.wait_until([&] { return screen_has_row(h, "queries done"); }, 40s, "the query script"));
    // The size reply depends on the window, so its form is built from the live grid: 24 rows by 80
    // columns expects \e[8;24;80t.
    const auto size = active_terminal_view(h.app())->read(h.app()).grid_size();
    const std::string hex = "[0-9a-f]{4}";
    // These forms match printed text, in which ESC appears as the two characters \e and BEL as \a.
    // In the DECRQM replies 1 means set and 2 reset: cursor shown, alternate screen off.
    const std::pair<std::string, std::string> expected[] = {
        {"CPR", R"(\\e\[3;7R)"},
        {"DA1", R"(\\e\[\?[0-9;]+c)"},
        {"DA2", R"(\\e\[>[0-9;]+c)"},
        {"DECRQM-set", R"(\\e\[\?25;1\$y)"},
        {"DECRQM-unset", R"(\\e\[\?1049;2\$y)"},
        {"OSC10", R"(\\e\]10;rgb:)" + hex + "/" + hex + "/" + hex + R"(\\a)"},
        {"OSC11", R"(\\e\]11;rgb:)" + hex + "/" + hex + "/" + hex + R"(\\a)"},
        {"CSI18t", R"(\\e\[8;)" + std::to_string(size.rows) + ";" + std::to_string(size.columns) + "t"},
    };
    // Only the visible screen is searched, so a reply that has scrolled off counts as missing.
    const auto rows = screen_rows(h);
    for (const auto& [name, form] : expected) {
        SCOPED_TRACE(name);
        std::string line;
        for (const auto& row : rows) {
            // Skips leading spaces; for a blank row npos is clamped to the row's size, since
            // substr throws beyond it. When a name appears twice the lowest row wins, and a
            // missing one leaves the line empty, which fails the match.
            const auto text = row.substr(std::min(row.find_first_not_of(' '), row.size()));
            if (text.starts_with(name + "="))
                line = text;
        }
        EXPECT_TRUE(std::regex_match(line, std::regex(name + R"(=\[)" + form + R"(\])"))) << line;
    }
}

ui::test::Pixel byte_pixel(const Rgba& c)
{
    return {color_channel_byte(c.r), color_channel_byte(c.g), color_channel_byte(c.b), 255};
}

// The active tab's blank background and its first cells, which a red-background run fills: both in the theme's
// colours.
void check_tab_colours(AppHarness& h, const std::string& shot)
{
    // After the clear, row 0 holds 40 spaces on ANSI background 41 and row 1 the marker, which is
    // why the wait looks at rows[1]. The doubled backslashes leave \033 for the shell's printf to
    // turn into ESC.
    h.type("clear; printf '\\033[41m%40s\\033[0m\\n' ''; echo colours-ready\n");
    ASSERT_TRUE(h.wait_until([&] {
        auto rows = screen_rows(h);
        return rows.size() > 1 && rows[1].starts_with("colours-ready");
    }, 20s, "the red run"));
    h.pump_for(300ms);
    std::vector<ui::test::Pixel> backgrounds;
    // Ends in dark, so a tab opened after this check starts dark and its own first pass has to
    // change it to light.
    for (auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        h.set_appearance(appearance);
        h.pump_for(500ms);
        auto bounds = h.find_id("terminal");
        ASSERT_TRUE(bounds);
        // Looked up after the switch, so a tab still painted in the previous theme's colours fails
        // the comparisons.
        const auto& theme = theme_colors(h.app());
        auto frame = h.test_app().capture_frame(h.window());
        // Samples 48 to the right and 6 below the terminal's corner, inside the red run; the blank
        // sample is taken at mid-width near the bottom, away from the few lines at the top.
        const auto red = frame.at(int(bounds->origin.x + 8 + 40), int(bounds->origin.y + 6));
        const auto blank = frame.at(int(bounds->origin.x + bounds->size.width / 2),
                                    int(bounds->origin.y + bounds->size.height - 16));
        SCOPED_TRACE(appearance == ui::Appearance::Light ? "light" : "dark");
        EXPECT_TRUE(ui::test::near(red, byte_pixel(theme.at(1)), 3));
        EXPECT_TRUE(ui::test::near(blank, byte_pixel(theme.background), 3));
        backgrounds.push_back(blank);
        h.screenshot(shot + (appearance == ui::Appearance::Light ? "-light" : "-dark"));
    }
    // The two themes differ, so the tab really changed colour.
    EXPECT_FALSE(ui::test::near(backgrounds[0], backgrounds[1], 10));
}

// A fatal assertion in a helper returns only from that helper, so each call is wrapped to stop the
// whole test. The SSH tab goes first; the local tab then repeats the same two checks.
TEST(TerminalTabsJourney, QueriesAreAnsweredAndTheThemeReachesOpenTabs)
{
    HarnessOptions options;
    options.sshd = true;
    AppHarness h(options);
    ASSERT_NO_FATAL_FAILURE(sign_up(h, "termuser"));
    ASSERT_NE(h.sshd(), nullptr);
    save_fixture_host(h, "query-host");
    trust_fixture(h);
    ASSERT_TRUE(h.wait_until([&] { return drawn(h, "query-host"); }, 20s, "the host's card"));
    ASSERT_NO_FATAL_FAILURE(open_host_card(h, "query-host"));
    ASSERT_TRUE(h.wait_until([&] { return in_state<ssh_state::Connected>(h); }, 30s, "connected"));
    ASSERT_TRUE(h.wait_until([&] { return !drawn(h, "Establishing Connection"); }, 10s, "the overlay to fade"));
    ASSERT_NO_FATAL_FAILURE(check_replies(h));
    ASSERT_NO_FATAL_FAILURE(check_tab_colours(h, "terminal-tabs-ssh"));

    open_local_terminal_tab(h.app());
    // The empty prefix asks only that the active tab is no longer SSH and has a grid. The next
    // wait holds the typing back until the shell has printed something.
    ASSERT_TRUE(h.wait_until([&] { return !ssh_view(h) && screen_has_row(h, ""); }, 20s, "the local tab"));
    ASSERT_TRUE(h.wait_until([&] {
        for (const auto& row : screen_rows(h))
            if (row.find_first_not_of(' ') != std::string::npos)
                return true;
        return false;
    }, 20s, "the local prompt"));
    ASSERT_NO_FATAL_FAILURE(check_replies(h));
    ASSERT_NO_FATAL_FAILURE(check_tab_colours(h, "terminal-tabs-local"));
}

} // namespace
