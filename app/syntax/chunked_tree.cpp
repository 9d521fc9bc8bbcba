/*
 * Cuts a Markdown text into consecutive pieces, each with its own tree-sitter tree, so that an
 * edit reparses the pieces it touches and not the whole text. Cuts are first guessed from the text
 * alone and then confirmed in the parsed tree, for which each piece is parsed together with the
 * line after its end. parse_to extends the pieces from where they stop, on several threads when
 * there are many, and edit repairs them or drops the tail for a later parse_to. The list of pieces
 * owns its trees, and starts and ends join without gaps.
 */
#include "app/syntax/chunked_tree.h"

#include "app/syntax/parallel_pieces.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace vh::app {
namespace {

// Pieces of about this size keep a keystroke's reparse well inside a frame.
constexpr uint64_t piece_size = 2048;

// ASCII only. A paragraph that starts with another character is merely not offered as a cut, which
// makes the piece longer but not wrong.
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool blank_line_before(std::string_view text, uint64_t line_start)
{
    if (line_start == 0)
        return false;
    // The first character looked at is line_start - 2, which skips the newline ending the previous
    // line. In "a\n\nb" the line at 3 finds the newline at 1 and has a blank line before it; in
    // "a\nb" the line at 2 meets "a" and has none.
    for (uint64_t i = line_start - 1; i-- > 0;) {
        char c = text[i];
        if (c == '\n')
            return true;
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    // Only blanks up to the start of the text: the first line is itself blank.
    return true;
}

bool atx_heading_line(std::string_view text, uint64_t at)
{
    uint64_t i = at;
    // Counts up to seven so that a run of seven can be told from the six a heading allows. "## a"
    // passes; "#a" and "####### a" do not.
    while (i < text.size() && text[i] == '#' && i - at < 7)
        ++i;
    if (i == at || i - at > 6)
        return false;
    return i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
}

// The first line at or after `from` that may start a top-level block.
uint64_t next_candidate(std::string_view text, uint64_t from)
{
    uint64_t at = from;
    // Inside a line, the search moves to the next one, as a cut has to fall on a line start. A
    // `from` beyond the text skips both loops and gives text.size(), which callers read as no cut
    // left.
    if (at > 0 && at < text.size() && text[at - 1] != '\n') {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos)
            return text.size();
        at = nl + 1;
    }
    while (at < text.size()) {
        if (at > 0 && (atx_heading_line(text, at) || (is_letter(text[at]) && blank_line_before(text, at))))
            return at;
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos)
            break;
        at = nl + 1;
    }
    return text.size();
}

uint64_t line_end(std::string_view text, uint64_t at)
{
    size_t nl = text.find('\n', at);
    return nl == std::string_view::npos ? text.size() : nl + 1;
}

// The line at `at` starts a heading or paragraph that only sections and the document hold.
bool starts_top_level_block(const TSTree* tree, uint32_t at)
{
    TSNode node = ts_node_named_descendant_for_byte_range(ts_tree_root_node(tree), at, at + 1);
    std::string_view outer;
    bool in_sections = false;
    for (; !ts_node_is_null(node); node = ts_node_parent(node)) {
        std::string_view type = ts_node_type(node);
        if (type == "section" || type == "document") {
            in_sections = true;
            continue;
        }
        // Climbing from the smallest node at the line, each block must begin exactly at `at` until
        // the first section or document, and nothing but those may follow. A "# x" line inside a
        // fenced code block fails, because the block around it starts earlier.
        if (in_sections || ts_node_start_byte(node) != at)
            return false;
        outer = type;
    }
    return outer == "atx_heading" || outer == "paragraph";
}

// Row and column of `byte` as the piece's own tree counts them. A piece starts at a line start, so
// only the row needs shifting: a piece starting in row 10 and a byte 5 into row 12 give {2, 5}.
TSPoint point_in(const primitives::Rope& rope, uint64_t chunk_start, uint64_t byte)
{
    byte = std::min(byte, rope.len_bytes());
    uint64_t row = rope.byte_to_row(byte);
    uint64_t row_start = std::min(rope.row_to_byte(row), byte);
    return { static_cast<uint32_t>(row - rope.byte_to_row(chunk_start)), static_cast<uint32_t>(byte - row_start) };
}

} // namespace

ChunkedTree::~ChunkedTree()
{
    clear();
}

void ChunkedTree::clear()
{
    truncate(0);
}

// Takes over the trees in `chunks`; the ones held so far are deleted first.
void ChunkedTree::adopt(std::vector<Chunk> chunks)
{
    clear();
    m_chunks = std::move(chunks);
}

std::vector<ChunkedTree::Chunk> ChunkedTree::parse_all(TSParser* parser, std::string_view text)
{
    ChunkedTree pieces(parser);
    pieces.parse_to(text, text.size());
    std::vector<Chunk> out = std::move(pieces.m_chunks);
    // The list must be empty when `pieces` is destroyed, as its destructor deletes the trees of
    // all chunks it still holds, and these now belong to the caller.
    pieces.m_chunks.clear();
    return out;
}

void ChunkedTree::truncate(size_t from)
{
    for (size_t i = from; i < m_chunks.size(); ++i)
        ts_tree_delete(m_chunks[i].tree);
    // The minimum makes a `from` past the end a no-op; resize alone would append empty chunks.
    m_chunks.resize(std::min(from, m_chunks.size()));
}

const ChunkedTree::Chunk* ChunkedTree::chunk_at(uint64_t byte) const
{
    auto it = std::ranges::upper_bound(m_chunks, byte, {}, &Chunk::start);
    if (it == m_chunks.begin())
        return nullptr;
    const Chunk& chunk = *std::prev(it);
    // A byte on a border belongs to the piece that starts there. Only the piece reaching the end
    // of the text has end equal to parsed_end, and it also answers for the position just after its
    // last byte. Null means the byte is not parsed yet.
    return byte < chunk.end || (byte == chunk.end && chunk.end == chunk.parsed_end) ? &chunk : nullptr;
}

namespace {

// From this many pieces on, a parse runs on several threads.
constexpr size_t parallel_pieces = 8;
// Pieces planned ahead at once: bounds the work thrown away when a cut does not hold.
constexpr size_t planned_at_once = 1024;

// Each worker thread's own parser.
struct ThreadParser {
    TSParser* parser = ts_parser_new();
    ThreadParser() = default;
    ThreadParser(const ThreadParser&) = delete;
    ThreadParser& operator=(const ThreadParser&) = delete;
    ~ThreadParser() { ts_parser_delete(parser); }
};

TSParser* thread_parser(const TSLanguage* language)
{
    // Kept for the life of the thread, so later pieces on it reuse the parser. If the language is
    // refused the caller gets null and leaves that piece without a tree.
    thread_local ThreadParser local;
    if (ts_parser_language(local.parser) != language && !ts_parser_set_language(local.parser, language))
        return nullptr;
    return local.parser;
}

} // namespace

// Adds one piece starting at `pos` and moves `pos` to its end. When the tree does not confirm the
// cut, the piece is parsed again from the same start with a minimum of 4096 bytes, then 8192 and
// so on; the end of the text needs no confirmation, so this terminates. On false, `pos` and the
// list are unchanged.
bool ChunkedTree::parse_piece(std::string_view text, uint64_t& pos)
{
    for (uint64_t size = piece_size;; size *= 2) {
        uint64_t cut = next_candidate(text, pos + size);
        // The cut's own line is parsed too; without it the tree could not show which block begins
        // there.
        uint64_t until = cut >= text.size() ? text.size() : line_end(text, cut);
        TSTree* tree = ts_parser_parse_string(m_parser, nullptr, text.data() + pos, static_cast<uint32_t>(until - pos));
        if (!tree)
            return false;
        if (cut >= text.size()) {
            m_chunks.push_back({ pos, text.size(), text.size(), tree });
            pos = text.size();
            return true;
        }
        if (starts_top_level_block(tree, static_cast<uint32_t>(cut - pos))) {
            m_chunks.push_back({ pos, cut, until, tree });
            pos = cut;
            return true;
        }
        ts_tree_delete(tree);
    }
}

void ChunkedTree::parse_to(std::string_view text, uint64_t upto)
{
    uint64_t pos = parsed_end();
    if (!m_chunks.empty() && m_chunks.back().parsed_end == m_chunks.back().end)
        return; // the last piece reaches the end of the text
    upto = std::min<uint64_t>(upto, text.size());
    while (pos < upto) {
        // The cuts the pieces get when each first cut holds, as it nearly always does; many are parsed at once, then
        // checked in order, and from the first that fails the piece is grown alone as before.
        std::vector<std::pair<uint64_t, uint64_t>> planned; // start, cut
        for (uint64_t at = pos; at < upto && planned.size() < planned_at_once;) {
            uint64_t cut = next_candidate(text, at + piece_size);
            planned.emplace_back(at, cut);
            if (cut >= text.size())
                break;
            at = cut;
        }
        if (planned.size() < parallel_pieces) {
            if (!parse_piece(text, pos))
                return;
            continue;
        }
        const TSLanguage* language = ts_parser_language(m_parser);
        std::vector<TSTree*> trees(planned.size(), nullptr);
        // Each call writes only its own slot of `trees`, so no lock is needed, and it uses its
        // thread's parser because one TSParser cannot serve two threads at once.
        run_pieces_in_parallel(planned.size(), [&](size_t i) {
            auto [start, cut] = planned[i];
            uint64_t until = cut >= text.size() ? text.size() : line_end(text, cut);
            if (TSParser* parser = thread_parser(language))
                trees[i] = ts_parser_parse_string(parser, nullptr, text.data() + start,
                                                  static_cast<uint32_t>(until - start));
        });
        size_t held = 0;
        // Checked in order because each planned start relies on the cut before it. If the third of
        // ten fails, two are kept and the other eight trees are deleted, even those whose own cuts
        // would hold.
        for (; held < planned.size() && trees[held]; ++held) {
            auto [start, cut] = planned[held];
            if (cut >= text.size()) {
                m_chunks.push_back({ start, text.size(), text.size(), trees[held] });
                pos = text.size();
            } else if (starts_top_level_block(trees[held], static_cast<uint32_t>(cut - start))) {
                m_chunks.push_back({ start, cut, line_end(text, cut), trees[held] });
                pos = cut;
            } else {
                break;
            }
            // The tree now belongs to m_chunks; clearing the slot keeps the clean-up below from
            // deleting it.
            trees[held] = nullptr;
        }
        for (TSTree* tree : trees)
            if (tree)
                ts_tree_delete(tree);
        if (held < planned.size() && pos < upto && !parse_piece(text, pos))
            return;
    }
}

// Brings the pieces in line with an edit: `old` is the text before it, `rope` and `text` the text
// after. Returns the byte range of the new text whose trees may differ, which may reach past what
// is parsed.
std::pair<uint64_t, uint64_t> ChunkedTree::edit(const primitives::Rope& old, const primitives::Rope& rope,
                                                std::string_view text, const primitives::BufferEdit& edit)
{
    const uint64_t old_len = old.len_bytes();
    const int64_t delta = static_cast<int64_t>(edit.new_end) - static_cast<int64_t>(edit.old_end);
    // The pieces whose text (with the line after them) the edit touches; the last piece also depends on being last.
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const Chunk& c = m_chunks[i];
        // The extra byte catches text added at the very end: with old_len 100, an insertion at 100
        // is not below parsed_end 100 but is below 101.
        uint64_t depends_until = c.parsed_end + (c.parsed_end == old_len ? 1 : 0);
        if (edit.start < depends_until && edit.old_end >= c.start) {
            if (!first)
                first = i;
            last = i;
        }
    }
    if (!first)
        return { edit.start, edit.new_end }; // beyond what is parsed
    uint64_t start = m_chunks[*first].start;
    // No untouched piece follows whose start could serve as the cut, so the touched ones are
    // dropped and parse_to makes them again on demand.
    if (last + 1 >= m_chunks.size()) {
        truncate(*first);
        return { start, text.size() };
    }
    // Done before the next piece's start is read as the cut, which must be an offset in the new
    // text. Replacing 2 bytes by 5 moves every later piece by +3. `start` needs no shift, since
    // the first touched piece begins at or before the edit.
    for (size_t i = last + 1; i < m_chunks.size(); ++i) {
        m_chunks[i].start = static_cast<uint64_t>(static_cast<int64_t>(m_chunks[i].start) + delta);
        m_chunks[i].end = static_cast<uint64_t>(static_cast<int64_t>(m_chunks[i].end) + delta);
        m_chunks[i].parsed_end = static_cast<uint64_t>(static_cast<int64_t>(m_chunks[i].parsed_end) + delta);
    }
    uint64_t cut = m_chunks[last + 1].start;
    uint64_t until = line_end(text, cut);
    // One piece: its old tree, edited, gives the ranges that changed.
    TSTree* old_tree = nullptr;
    if (*first == last) {
        old_tree = m_chunks[last].tree;
        // Offsets count from the piece's start. The edit lies wholly inside this piece, because
        // one reaching the next piece's start would have touched that one as well.
        TSInputEdit e {};
        e.start_byte = static_cast<uint32_t>(edit.start - start);
        e.old_end_byte = static_cast<uint32_t>(edit.old_end - start);
        e.new_end_byte = static_cast<uint32_t>(edit.new_end - start);
        e.start_point = point_in(old, start, edit.start);
        e.old_end_point = point_in(old, start, edit.old_end);
        e.new_end_point = point_in(rope, start, edit.new_end);
        ts_tree_edit(old_tree, &e);
    }
    TSTree* tree = ts_parser_parse_string(m_parser, old_tree, text.data() + start, static_cast<uint32_t>(until - start));
    if (!tree || !starts_top_level_block(tree, static_cast<uint32_t>(cut - start))) {
        // The edit opened something that runs past the next piece: everything after is parsed again when asked.
        if (tree)
            ts_tree_delete(tree);
        // This also deletes `old_tree`, which is still the tree of the first touched piece.
        truncate(*first);
        return { start, text.size() };
    }
    std::pair<uint64_t, uint64_t> changed { start, cut };
    if (old_tree) {
        // Begins with the edit itself, since the ranges from tree-sitter tell where the structure
        // differs and can leave out a word that merely changed its letters.
        changed = { edit.start, edit.new_end };
        uint32_t count = 0;
        TSRange* ranges = ts_tree_get_changed_ranges(old_tree, tree, &count);
        for (uint32_t i = 0; i < count; ++i) {
            changed.first = std::min<uint64_t>(changed.first, start + ranges[i].start_byte);
            // Capped at the cut: the line parsed beyond it belongs to the next piece, whose tree
            // is unchanged.
            changed.second = std::max<uint64_t>(changed.second, start + std::min<uint64_t>(ranges[i].end_byte, cut - start));
        }
        // tree-sitter allocates this array and leaves freeing it to the caller.
        free(ranges);
    }
    for (size_t i = *first; i <= last; ++i)
        ts_tree_delete(m_chunks[i].tree);
    // Several touched pieces become one. With first 2 and last 4, trees 2 to 4 are deleted, slots
    // 3 and 4 go, and slot 2 takes the new piece.
    m_chunks.erase(m_chunks.begin() + static_cast<ptrdiff_t>(*first) + 1, m_chunks.begin() + static_cast<ptrdiff_t>(last) + 1);
    m_chunks[*first] = { start, cut, until, tree };
    return changed;
}

} // namespace vh::app
