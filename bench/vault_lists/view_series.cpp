#include "bench/vault_lists/view_series.h"

#include "app/context/app_hosts.h"
#include "app/storage/database.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "primitives/actions/register_actions.h"
#include "primitives/text/text_bindings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vault_lists_bench {

using namespace vh;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::pair<double, double> median_and_worst(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

} // namespace

bool run_series(const char* name, ui::test::TestApp& t, ui::Window& window,
                const ui::Entity<primitives::SingleLineInput>& search, std::string_view word, float row_px, bool quick,
                double goal_ms)
{
    std::vector<double> typing;
    for (int round = 0; round < (quick ? 1 : 5); ++round) {
        std::vector<std::string> texts;
        for (size_t n = 1; n <= word.size(); ++n)
            texts.emplace_back(word.substr(0, n));
        for (size_t n = word.size(); n-- > 0;)
            texts.emplace_back(word.substr(0, n));
        for (const std::string& text : texts) {
            auto t0 = Clock::now();
            search.update(t.app(), [&](primitives::SingleLineInput& input, ui::Context<primitives::SingleLineInput>& cx) {
                input.set_text(text, cx);
            });
            window.refresh();
            t.draw_dirty();
            typing.push_back(ms_since(t0));
        }
    }

    // The wheel event, then one frame, as a display's frame clock runs them: the frames the scrollbar's fade asks for
    // in between join the next wheel's frame (the test clock stands still, so the fade never ends and asks every
    // time). simulate_scroll would draw before and after the event, three frames per row.
    std::vector<double> scrolling;
    for (int i = 0; i < (quick ? 20 : 300); ++i) {
        auto t0 = Clock::now();
        window.dispatch_event(ui::ScrollWheelEvent { { 960, 700 }, ui::ScrollDelta { ui::ScrollDelta::Kind::Pixels, { 0, -row_px } }, {} });
        t.run_until_parked();
        t.draw_dirty();
        scrolling.push_back(ms_since(t0));
    }

    auto [tm, tw] = median_and_worst(typing);
    auto [sm, sw] = median_and_worst(scrolling);
    std::printf("%s keystroke: median %.3f ms, worst %.3f ms over %zu frames (goal <= %.0f ms)\n", name, tm, tw,
                typing.size(), goal_ms);
    std::printf("%s scroll:    median %.3f ms, worst %.3f ms over %zu frames (goal <= %.0f ms)\n", name, sm, sw,
                scrolling.size(), goal_ms);
    bool met = tw <= goal_ms && sw <= goal_ms;
    if (!met)
        std::printf("%s: goal missed\n", name);
    return met;
}

bool run_with_vault_app(const char* name, const std::function<bool(vh::ui::test::TestApp&)>& series)
{
    using namespace vh;
    using namespace vh::app;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vh-vault-lists-bench-" + Uuid::new_v4().to_string());
    fs::create_directories(dir);
    bool met = false;
    {
        auto connection = open_app_database_at(dir / "app.sqlite");
        if (!connection) {
            std::printf("%s: no database: %s\n", name, connection.error().to_string().c_str());
        } else {
            ui::test::TestApp t;
            primitives::register_widget_actions();
            primitives::single_line_input_bindings(t.app());
            t->set_global(AppDatabase(std::move(*connection)));
            QuietSettingsHost settings;
            init_app_settings(t.app(), settings);
            init_theme(t.app(), ThemeChoice {}, WindowAppearance::Dark);
            install_vault_globals(t.app());
            met = series(t);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return met;
}

} // namespace vault_lists_bench
