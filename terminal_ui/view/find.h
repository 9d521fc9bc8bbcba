// Find in the terminal: matches of a query over the whole history and screen, by logical (wrapped) line.
// Lines are engine lines (negative in the history); ends are inclusive.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "term_engine/grid.h"

namespace vh::term_ui {

struct FindMatch {
    uint64_t start_column = 0;
    int32_t start_line = 0;
    uint64_t end_column = 0;
    int32_t end_line = 0;
    friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

struct FindOptions {
    bool case_sensitive = false;
    // A match may not touch word characters on either side.
    bool whole_word = false;
};

// Every match of `query` (UTF-8), overlapping ones included, in text order from the oldest history line down.
std::vector<FindMatch> find_in_grid(const term::Grid& grid, std::string_view query, FindOptions options);

} // namespace vh::term_ui
