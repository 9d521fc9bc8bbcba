// cmdk_filter: 10,000 palette labels (some non-ASCII), lower-cased once per open palette, filtered and ranked as a
// six-char query is typed one key at a time (goal with the frame ≤ 16 ms per keystroke). Also a query that matches
// nothing and one that matches every label only as a subsequence.
#include "bench/common/benchmark_main.h"
#include "bench/programs.h"
#include "primitives/cmdk/cmdk.h"
#include "primitives/cmdk/match.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/text/single_line_input.h"
#include "ui/div.h"
#include "ui/test/test_app.h"
#include "ui/unicode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cmdk_filter {

using namespace vh::primitives;

namespace {

// Lower-casing happens while the list is built, so the timed loops that use it measure matching
// and sorting alone.
std::vector<std::string> lowered_labels()
{
    const char* hosts[] = { "prod-web", "staging-db", "Café Server", "build-agent", "Überwachung", "東京-gateway",
                            "backup-nas", "edge-proxy" };
    const char* verbs[] = { "Connect to", "Open SFTP on", "Run snippet on", "Edit host", "Copy address of" };
    std::vector<std::string> labels;
    labels.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // The verb changes with every label and the host once every five, so the 40 pairs repeat
        // and the number keeps each label unique. For i = 7: verbs[2] and hosts[1] give "Run
        // snippet on staging-db-7".
        std::string label = std::string(verbs[i % 5]) + " " + hosts[(i / 5) % 8] + "-" + std::to_string(i);
        labels.push_back(vh::ui::unicode::to_lower(label));
    }
    return labels;
}

// One keystroke: match every label and sort the kept ones by score, highest first, stably.
size_t filter(const std::vector<std::string>& labels, const std::string& query)
{
    // Score and label index; sorting moves these small pairs and leaves the strings where they
    // are.
    std::vector<std::pair<uint32_t, size_t>> kept;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (auto m = match_positions(labels[i], query))
            kept.emplace_back(m->score, i);
    }
    // The comparison looks at the score alone, so equal scores stay in label order. It must stay a
    // strict >, as the sort requires an ordering in which equal elements don't precede each other.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return kept.size();
}

// One benchmark iteration types the whole query: "stagin" makes six filter calls, "s", "st" and so
// on up to "stagin". Each call scans all 10,000 labels again instead of narrowing the previous
// result.
void typed_one_key_at_a_time(benchmark::State& state, const std::string& query)
{
    std::vector<std::string> labels = lowered_labels();
    for (auto _ : state) {
        for (size_t n = 1; n <= query.size(); ++n)
            benchmark::DoNotOptimize(filter(labels, query.substr(0, n)));
    }
    // Seconds per keystroke.
    state.counters["per_key"] = benchmark::Counter(double(query.size()), benchmark::Counter::kIsIterationInvariantRate
                                                                                | benchmark::Counter::kInvert);
}

// The finished query still occurs whole in the 1,250 labels of the "staging-db" host, one in
// eight.
void BM_SixCharQuery(benchmark::State& state) { typed_one_key_at_a_time(state, "stagin"); }

// No label contains a "q", so the first key already leaves nothing to sort and the cost is the
// scan itself.
void BM_QueryMatchingNothing(benchmark::State& state) { typed_one_key_at_a_time(state, "qzqzqz"); }

// Every label holds an "o", later a blank and later a dash, never the three in a row.
void BM_QueryMatchingAllAsSubsequence(benchmark::State& state) { typed_one_key_at_a_time(state, "o -"); }

// The palette itself in an offscreen window: 10,000 commands, `set_query` for each keystroke with the frame that
// shows the new list.
struct PaletteWindow {
    // Declared before the palette because the palette's initialiser uses it, and so destroyed
    // after it.
    vh::ui::test::TestApp t;
    // The same texts as in lowered_labels but in their original case, each with an action that
    // does nothing.
    vh::ui::Entity<Cmdk> cmdk = t->new_entity<Cmdk>([] {
        const char* hosts[] = { "prod-web", "staging-db", "Café Server", "build-agent", "Überwachung", "東京-gateway",
                                "backup-nas", "edge-proxy" };
        const char* verbs[] = { "Connect to", "Open SFTP on", "Run snippet on", "Edit host", "Copy address of" };
        std::vector<CmdkItem> items;
        items.reserve(10000);
        for (int i = 0; i < 10000; ++i)
            items.push_back(CmdkItem::command(std::string(verbs[i % 5]) + " " + hosts[(i / 5) % 8] + "-" + std::to_string(i),
                                              [](vh::ui::Window&, vh::ui::App&) {}));
        Cmdk c;
        c.set_root_items(std::move(items));
        return c;
    });
    vh::ui::Window* window = nullptr;

    PaletteWindow()
    {
        vh::primitives::install_tab_focus(t.app());
        // The scene callback captures `this`, so the object has to stay at one address while the
        // window can still call it.
        auto h = t.open_scene([this](vh::ui::Window&) { return vh::ui::div().size_full().child(vh::ui::view_element(vh::ui::AnyView(cmdk))); },
                              { 900, 700 });
        window = h.window(t.app());
        // Needs the window pointer set just above. It opens the palette, whose live content
        // set_query then works on.
        cmdk.update(t.app(), [&](Cmdk& c, vh::ui::Context<Cmdk>& cx) { c.toggle(*window, cx); });
        // Pending work and the first frame are finished here, so the first timed keystroke doesn't
        // pay for opening.
        t.run_until_parked();
        t.draw(*window);
    }
    void set_query(const std::string& q)
    {
        auto content = cmdk.read(t.app()).live_content();
        content->update(t.app(), [&](CmdkDialog& d, vh::ui::Context<CmdkDialog>& cx) { d.set_query(q, *window, cx); });
        // Drawn within the call, so the frame counts towards the keystroke's time.
        t.draw(*window);
    }
};

void typed_into_the_palette(benchmark::State& state, const std::string& query)
{
    PaletteWindow pw;
    for (auto _ : state) {
        for (size_t n = 1; n <= query.size(); ++n)
            pw.set_query(query.substr(0, n));
        // Clearing the query and drawing the full list again is left out of the time. Each
        // iteration thus starts from an empty query, and the timed keystrokes match the
        // query.size() used below.
        state.PauseTiming();
        pw.set_query("");
        state.ResumeTiming();
    }
    // The rate is keys times iterations over elapsed time, and kInvert turns it into seconds per
    // key: 30 ms for the six keys of "stagin" gives 0.005.
    state.counters["per_key"] = benchmark::Counter(double(query.size()), benchmark::Counter::kIsIterationInvariantRate
                                                                                | benchmark::Counter::kInvert);
}

void BM_PaletteSixCharQueryWithFrame(benchmark::State& state) { typed_into_the_palette(state, "stagin"); }

void BM_PaletteQueryMatchingNothingWithFrame(benchmark::State& state) { typed_into_the_palette(state, "qzqzqz"); }

// Three keys per iteration, so per_key divides by 3 here.
void BM_PaletteQueryMatchingAllAsSubsequenceWithFrame(benchmark::State& state) { typed_into_the_palette(state, "o -"); }

// The unit applies to the reported iteration times; per_key remains in seconds.
void register_benchmarks()
{
    benchmark::RegisterBenchmark("BM_SixCharQuery", BM_SixCharQuery)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QueryMatchingNothing", BM_QueryMatchingNothing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_QueryMatchingAllAsSubsequence", BM_QueryMatchingAllAsSubsequence)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PaletteSixCharQueryWithFrame", BM_PaletteSixCharQueryWithFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PaletteQueryMatchingNothingWithFrame", BM_PaletteQueryMatchingNothingWithFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PaletteQueryMatchingAllAsSubsequenceWithFrame", BM_PaletteQueryMatchingAllAsSubsequenceWithFrame)
        ->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace cmdk_filter

// Registration has to come first, since the run only covers cases already registered. Returns 1 on
// an unrecognised argument, otherwise 0.
int cmdk_filter_main(int argc, char** argv)
{
    cmdk_filter::register_benchmarks();
    return vh::bench::run_benchmarks(argc, argv);
}
