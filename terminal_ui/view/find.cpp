/*
 * Searches the grid one logical line at a time: rows that wrap are flattened into one list of
 * characters, and the query is compared at every position in it. Each entry keeps its own line and
 * column, so a match that crosses a wrap still reports the right cells. Folding maps one character
 * to one character, which keeps positions equal in folded and unfolded text. Nothing here locks
 * the grid: the caller holds the terminal's lock for the whole call, as run_find does.
 */
#include "terminal_ui/view/find.h"

#include <utf8proc.h>

namespace vh::term_ui {

namespace {

struct Placed {
    char32_t ch;
    uint64_t column;
    int32_t line;
};

bool is_cell_white_space(char32_t c)
{
    switch (c) {
    case 0: case U'\t': case U'\n': case 0x0b: case 0x0c: case U'\r': case U' ': case 0x85: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

char32_t fold(char32_t c)
{
    // Below U+00C0 only A to Z fold; above, the Unicode lowercase mapping.
    if (c < 0xc0)
        return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
}

bool is_word_char(char32_t c)
{
    if (c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return true;
    // U+00AA is the first letter above ASCII, so the category lookup is skipped below it.
    if (c < 0xaa)
        return false;
    const auto cat = utf8proc_category(utf8proc_int32_t(c));
    return (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ||
           (cat >= UTF8PROC_CATEGORY_ND && cat <= UTF8PROC_CATEGORY_NO);
}

std::u32string decode(std::string_view s)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        // A malformed sequence costs one byte, so decoding always advances and resumes at the next
        // byte.
        if (n <= 0) {
            c = 0xfffd;
            n = 1;
        }
        out.push_back(char32_t(c));
        p += n;
        left -= n;
    }
    return out;
}

} // namespace

std::vector<FindMatch> find_in_grid(const term::Grid& grid, std::string_view query_text, FindOptions options)
{
    std::vector<FindMatch> out;
    std::u32string query = decode(query_text);
    if (query.empty() || grid.columns() == 0 || grid.total_lines() == 0)
        return out;
    if (!options.case_sensitive)
        for (auto& c : query)
            c = fold(c);
    std::vector<Placed> text;
    int32_t line = grid.topmost_line();
    while (line <= grid.bottommost_line()) {
        text.clear();
        // One logical line: rows joined while they wrap.
        for (;; ++line) {
            const term::Row& row = grid[line];
            // The bottom row ends the line even when it is marked as wrapping, since there is no
            // row after it to join.
            const bool wraps = row.wraps() && line < grid.bottommost_line();
            const size_t start = text.size();
            for (size_t c = 0; c < grid.columns(); ++c) {
                const term::Cell cell = row[c];
                // A wide character is one entry, at the column of its own cell; its spacer would
                // otherwise split the text.
                if (cell.has(term::CellFlags::WideCharSpacer))
                    continue;
                text.push_back({cell.ch, c, line});
            }
            if (!wraps) {
                size_t end = text.size();
                // Only the last row loses its trailing blanks; those of a wrapped row stay, as
                // they lie inside the line.
                while (end > start && is_cell_white_space(text[end - 1].ch))
                    --end;
                text.resize(end);
                // The break skips the loop's increment, so the next logical line is set here.
                ++line;
                break;
            }
        }
        if (text.size() < query.size())
            continue;
        // Advancing by one keeps overlapping matches: "aa" in "aaa" is found at 0 and 1.
        for (size_t i = 0; i + query.size() <= text.size(); ++i) {
            bool equal = true;
            for (size_t k = 0; k < query.size() && equal; ++k) {
                const char32_t c = options.case_sensitive ? text[i + k].ch : fold(text[i + k].ch);
                equal = c == query[k];
            }
            if (!equal)
                continue;
            if (options.whole_word) {
                if (i > 0 && is_word_char(text[i - 1].ch))
                    continue;
                if (i + query.size() < text.size() && is_word_char(text[i + query.size()].ch))
                    continue;
            }
            const Placed& a = text[i];
            const Placed& b = text[i + query.size() - 1];
            out.push_back({a.column, a.line, b.column, b.line});
        }
    }
    return out;
}

} // namespace vh::term_ui
