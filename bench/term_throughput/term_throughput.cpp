// Throughput of the terminal engine against libvterm (screen layer with damage callbacks and a
// scrollback copy, the same work our engine does) on generated corpora. Prints MB/s and the ratio.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "bench/programs.h"
#include "term_engine/processor.h"
#include "term_engine/terminal.h"

namespace term_throughput {

namespace {

constexpr size_t history = 10000;
constexpr size_t chunk = 64 * 1024; // the runtime feeds reads of about this size, then takes damage

using Clock = std::chrono::steady_clock;

// With --cpu-time both sides are timed by the thread's CPU time, which a machine busy with other work
// disturbs far less than the wall clock.
bool cpu_time = false;
// The CI smoke run (VH_BENCH_SMOKE set) only proves the program runs: one pass over the start of each corpus.
int min_passes = 2;
size_t max_corpus_bytes = SIZE_MAX;

double now()
{
    if (cpu_time) {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// One corpus and the screen it runs on.
struct Corpus {
    std::string name;
    int cols = 80;
    int rows = 24;
};

double engine_pass(const std::string& data, int cols, int rows)
{
    const double t0 = now();
    vh::term::Terminal term({.history_lines = history}, {.columns = size_t(cols), .screen_lines = size_t(rows)},
                           [](vh::term::Event) {});
    vh::term::Processor proc;
    size_t damaged = 0;
    for (size_t off = 0; off < data.size(); off += chunk) {
        proc.advance(term, std::string_view(data).substr(off, chunk));
        auto d = term.take_damage();
        damaged += d.full ? size_t(rows) : d.lines.size();
    }
    const double t1 = now(); // releasing is left out of the timing on both sides
    if (damaged == 0)
        std::fprintf(stderr, "no damage?\n");
    return t1 - t0;
}

struct VtermPeer {
    // Ring of history lines as our engine keeps them: trailing blank cells dropped, the ring growing as lines arrive
    // up to `history` lines and then reusing the room of the line it drops. The room comes in blocks of whole rows,
    // left uninitialised until a line is copied in, so nothing is cleared ahead for history never used.
    static constexpr size_t block_lines = 256;
    std::vector<std::unique_ptr<VTermScreenCell[]>> blocks;
    std::vector<uint16_t> lengths; // cells kept per line
    size_t sb_next = 0;
    size_t damage_calls = 0;
    size_t cols = 80;
};

int vt_damage(VTermRect, void* user)
{
    static_cast<VtermPeer*>(user)->damage_calls++;
    return 1;
}
int vt_moverect(VTermRect, VTermRect, void* user)
{
    static_cast<VtermPeer*>(user)->damage_calls++;
    return 1;
}
int vt_movecursor(VTermPos, VTermPos, int, void*) { return 1; }
bool blank_cell(const VTermScreenCell& c)
{
    return c.chars[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && !c.attrs.reverse;
}
int vt_pushline(int ncols, const VTermScreenCell* cells, void* user)
{
    auto* p = static_cast<VtermPeer*>(user);
    size_t n = std::min(size_t(std::max(ncols, 0)), p->cols);
    while (n > 0 && blank_cell(cells[n - 1]))
        --n;
    if (p->lengths.size() < history) {
        if (p->lengths.size() % VtermPeer::block_lines == 0)
            p->blocks.emplace_back(new VTermScreenCell[VtermPeer::block_lines * p->cols]);
        p->lengths.push_back(0);
    }
    VTermScreenCell* row = &p->blocks[p->sb_next / VtermPeer::block_lines][p->sb_next % VtermPeer::block_lines * p->cols];
    std::memcpy(row, cells, n * sizeof(VTermScreenCell));
    p->lengths[p->sb_next] = uint16_t(n);
    p->sb_next = (p->sb_next + 1) % history;
    return 1;
}
void vt_output(const char*, size_t, void*) {}

double vterm_pass(const std::string& data, int cols, int rows)
{
    const double t0 = now();
    // Both sides pay for their history store inside the timed region, each for the lines it stored.
    VtermPeer peer;
    peer.cols = size_t(cols);
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, vt_output, nullptr);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks cbs{};
    cbs.damage = vt_damage;
    cbs.moverect = vt_moverect;
    cbs.movecursor = vt_movecursor;
    cbs.sb_pushline = vt_pushline;
    vterm_screen_set_callbacks(screen, &cbs, &peer);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    for (size_t off = 0; off < data.size(); off += chunk) {
        size_t n = std::min(chunk, data.size() - off);
        vterm_input_write(vt, data.data() + off, n);
        vterm_screen_flush_damage(screen);
    }
    const double t1 = now();
    vterm_free(vt);
    return t1 - t0;
}

// Best pass of each side, the two interleaved so that a busy machine slows both alike.
std::pair<double, double> best_pair(const std::string& data, const Corpus& corpus, double min_seconds,
                                    bool with_vterm)
{
    double ours = 1e9, theirs = 1e9, total = 0;
    int n = 0;
    while (n < min_passes || total < min_seconds) {
        double a = engine_pass(data, corpus.cols, corpus.rows);
        double b = with_vterm ? vterm_pass(data, corpus.cols, corpus.rows) : 1e-9;
        ours = std::min(ours, a);
        theirs = std::min(theirs, b);
        total += a + b;
        ++n;
    }
    return {ours, theirs};
}

} // namespace

int run(int argc, char** argv)
{
    std::filesystem::path dir = VH_TERM_CORPORA_DIR;
    double min_seconds = 0.3;
    std::string only; // one corpus, for profiling
    bool with_vterm = true;
    if (std::getenv("VH_BENCH_SMOKE")) {
        min_seconds = 0;
        min_passes = 1;
        max_corpus_bytes = 64 * 1024;
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--corpora" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            min_seconds = std::stod(argv[++i]);
        else if (a == "--corpus" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--cpu-time")
            cpu_time = true;
        else if (a == "--engine-only")
            with_vterm = false;
    }
    std::vector<Corpus> corpora = {{"dense_ascii"}, {"sgr_cells"}, {"alt_screen_writes"}, {"unicode_wide"},
                                   {"decaln_clear", 200, 50}};
    if (!only.empty())
        std::erase_if(corpora, [&](const Corpus& c) { return c.name != only; });
    std::printf("%-20s %8s %12s %12s %8s\n", "corpus", "screen", "engine MB/s", "vterm MB/s", "ratio");
    int status = 0;
    std::string slowest;
    double slowest_rate = 1e18;
    for (const Corpus& corpus : corpora) {
        const std::string& name = corpus.name;
        std::string data = read_file(dir / (name + ".bin"));
        if (data.size() > max_corpus_bytes)
            data.resize(max_corpus_bytes);
        if (data.empty()) {
            std::fprintf(stderr, "missing corpus %s in %s (run make_corpora.py)\n", name.c_str(), dir.c_str());
            status = 1;
            continue;
        }
        double mb = double(data.size()) / (1024.0 * 1024.0);
        auto [t_ours, t_theirs] = best_pair(data, corpus, min_seconds, with_vterm);
        double ours = mb / t_ours;
        double theirs = mb / t_theirs;
        std::string screen = std::to_string(corpus.cols) + "x" + std::to_string(corpus.rows);
        std::printf("%-20s %8s %12.2f %12.2f %7.2fx\n", name.c_str(), screen.c_str(), ours, theirs, ours / theirs);
        if (ours < slowest_rate) {
            slowest_rate = ours;
            slowest = name;
        }
    }
    if (!slowest.empty())
        std::printf("slowest corpus: %s (%.2f MB/s)\n", slowest.c_str(), slowest_rate);
    return status;
}

} // namespace term_throughput

int term_throughput_main(int argc, char** argv)
{
    return term_throughput::run(argc, argv);
}
