// term_replay: feeds a file of terminal output into the engine and prints the final screen as plain
// text, one line per row with trailing blanks trimmed; with --history the history lines come first.
//   term_replay [--cols N] [--rows N] [--history N] FILE     (FILE "-" reads standard input)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "term_engine/processor.h"
#include "term_engine/terminal.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: term_replay [--cols N] [--rows N] [--history N] FILE\n");
    return 2;
}

bool parse_count(const char* text, size_t& out)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v > 100000)
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    size_t cols = 80, rows = 24, history = 0;
    bool show_history = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--cols" || a == "--rows" || a == "--history") && i + 1 < argc) {
            size_t& target = a == "--cols" ? cols : a == "--rows" ? rows : history;
            if (!parse_count(argv[++i], target))
                return usage();
            if (a == "--history")
                show_history = true;
        } else if (!path && (a == "-" || !a.starts_with("--"))) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path || cols == 0 || rows == 0)
        return usage();

    std::string data;
    if (std::strcmp(path, "-") == 0) {
        data.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "term_replay: cannot open %s\n", path);
            return 1;
        }
        data.assign(std::istreambuf_iterator<char>(f), {});
    }

    vh::term::Terminal term({.history_lines = history}, {.columns = cols, .screen_lines = rows}, [](vh::term::Event) {});
    vh::term::Processor proc;
    proc.advance(term, data);
    proc.stop_sync(term); // an unfinished synchronized update shows as the time-out would show it

    const int32_t first = show_history ? term.grid().topmost_line() : 0;
    std::string out;
    for (int32_t line = first; line < int32_t(term.screen_lines()); ++line) {
        out += term.bounds_to_string({line, 0}, {line, term.columns() - 1});
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
