// Test harness: a Terminal with its Processor, fed with byte strings, events recorded.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "term_engine/processor.h"
#include "term_engine/terminal.h"

namespace vh::term::testing {

// What a shell command prints on its standard output (empty when it cannot be started).
inline std::string command_output(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

struct Harness {
    explicit Harness(size_t columns = 10, size_t lines = 5, Config config = {})
        : term(std::move(config), Size{.columns = columns, .screen_lines = lines},
               [this](Event e) { events.push_back(std::move(e)); })
    {
    }

    Harness& feed(std::string_view bytes)
    {
        proc.advance(term, bytes);
        return *this;
    }

    // Text of one engine line, spacers skipped, trailing blanks trimmed.
    std::string line(int32_t l) const
    {
        if (!term.grid().contains_line(l))
            return "<none>";
        return term.bounds_to_string({l, 0}, {l, term.columns() - 1});
    }

    // The screen, one string per line (trailing blanks trimmed), joined with '|'.
    std::string screen() const
    {
        std::string out;
        for (int32_t l = 0; l < int32_t(term.screen_lines()); ++l) {
            if (l > 0)
                out += '|';
            out += line(l);
        }
        return out;
    }

    std::string history() const
    {
        std::string out;
        for (int32_t l = term.grid().topmost_line(); l < 0; ++l) {
            if (l > term.grid().topmost_line())
                out += '|';
            out += line(l);
        }
        return out;
    }

    // Replies written back to the child, concatenated.
    std::string replies() const
    {
        std::string out;
        for (const auto& e : events)
            if (auto* w = std::get_if<event::PtyWrite>(&e))
                out += w->text;
        return out;
    }

    template <typename E> std::vector<E> events_of() const
    {
        std::vector<E> out;
        for (const auto& e : events)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }

    Cell cell(int32_t line, size_t column) const { return term.grid()[line][column]; }

    std::vector<Event> events;
    Terminal term;
    Processor proc;
};

} // namespace vh::term::testing
