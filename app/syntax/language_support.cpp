/*
 * Keeps a syntax tree, highlight spans and automatic indentation in step with an editor's rope. An
 * edit enters through text_changed, where reparse updates the tree and shifts the spans, and then
 * indent_after may make one more edit. Drawing pulls the other way: spans_in calls cover, which
 * highlights just the rows m_covered does not list. Markdown uses a ChunkedTree parsed piece by
 * piece, other languages a single tree. Once an editor is attached, replaced text is parsed in the
 * background, and m_generation and m_pending decide whether a result still fits the text when it
 * arrives.
 */
#include "app/syntax/language_support.h"

#include "app/storage/settings_state.h"
#include "app/syntax/chunked_tree.h"
#include "app/syntax/grammars.h"
#include "app/syntax/indent.h"
#include "app/syntax/parallel_pieces.h"
#include "app/theme/app_theme.h"
#include "base/log.h"
#include "ui/app.h"
#include "ui/task.h"

#include <tree_sitter/api.h>

#include <cmath>
#include <memory>

namespace vh::app {
namespace {

constexpr std::string_view indent_log_target = "vornhale::screens::app::sftp::indent";

// A text larger than a tree can address is shown without a tree.
constexpr uint64_t max_tree_bytes = std::numeric_limits<uint32_t>::max() - 1;
// From this many Markdown pieces on, their highlighting runs on several threads.
constexpr size_t parallel_highlight_pieces = 8;
// A gap of one tree at least this large is highlighted in parts of whole rows on several threads.
constexpr uint64_t parallel_split_bytes = 256 * 1024;
// An upper limit: cuts that fall in the same row collapse into one, so a gap made of few long rows
// gives fewer parts.
constexpr uint64_t split_parts = 16;

// State handed to the parser through its untyped payload pointer. It lives on reparse's stack,
// which is long enough because ts_parser_parse makes its reads before it returns.
struct RopeInput {
    const primitives::Rope* rope;
    // Created at the first read and then moved with seek, so consecutive reads do not search the
    // rope from its root each time.
    std::optional<primitives::RopeCursor> cursor;
};

// Parses straight from the rope: the rest of the chunk that holds the offset, or nothing at the end.
const char* read_rope_chunk(void* payload, uint32_t byte, TSPoint, uint32_t* bytes_read)
{
    auto* input = static_cast<RopeInput*>(payload);
    if (byte >= input->rope->len_bytes()) {
        *bytes_read = 0;
        // Zero bytes read is how tree-sitter learns that the input has ended; the pointer itself
        // is then not used.
        return "";
    }
    if (!input->cursor)
        input->cursor.emplace(*input->rope, byte);
    else
        input->cursor->seek(byte);
    std::string_view chunk = input->cursor->chunk();
    // The parser may ask for an offset in the middle of a chunk, so the part before it is skipped.
    // A 1000-byte chunk starting at 4000, asked for byte 4300, yields 700 bytes from position 300.
    uint64_t offset = byte - input->cursor->chunk_start();
    if (offset >= chunk.size()) {
        *bytes_read = 0;
        return "";
    }
    *bytes_read = static_cast<uint32_t>(chunk.size() - offset);
    // Points into the rope's own storage, so the rope must stay alive and unchanged for the whole
    // parse.
    return chunk.data() + offset;
}

// Row and column as tree-sitter counts them: the column is in bytes, not characters. Offsets past
// the end are clamped to the end of the rope.
TSPoint point_of(const primitives::Rope& rope, uint64_t byte)
{
    byte = std::min(byte, rope.len_bytes());
    uint64_t row = rope.byte_to_row(byte);
    uint64_t start = rope.row_to_byte(row);
    if (start > byte) // between a CR and its LF
        start = byte;
    // The adjustment above keeps this unsigned subtraction from wrapping around.
    return { static_cast<uint32_t>(row), static_cast<uint32_t>(byte - start) };
}

// Widens a range to whole rows, so a change re-highlights every node on the rows it touches.
std::pair<uint64_t, uint64_t> whole_rows(const primitives::Rope& rope, uint64_t start, uint64_t end)
{
    uint64_t len = rope.len_bytes();
    start = std::min(start, len);
    end = std::min(std::max(end, start), len);
    uint64_t lo = rope.row_to_byte(rope.byte_to_row(start));
    uint64_t end_row = rope.byte_to_row(end);
    uint64_t hi = end_row + 1 < rope.row_count() ? rope.row_to_byte(end_row + 1) : len;
    // The min and max make sure the result never ends up smaller than the clamped input, whatever
    // row boundaries the rope reports.
    return { std::min(lo, start), std::max(hi, end) };
}

// Sorted, disjoint byte ranges: the parts of the text whose spans are up to date.
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

// Inserts a range and merges it with those it overlaps or touches, keeping the list sorted and
// disjoint. Adding 10 to 20 to the ranges 0 to 10 and 20 to 30 leaves a single range 0 to 30.
void add_range(Ranges& ranges, uint64_t start, uint64_t end)
{
    // An empty range must not enter the list, since it would cover nothing yet still split or join
    // neighbours.
    if (start >= end)
        return;
    Ranges out;
    out.reserve(ranges.size() + 1);
    bool placed = false;
    for (auto [s, e] : ranges) {
        if (e < start) {
            out.emplace_back(s, e);
        } else if (s > end) {
            if (!placed)
                out.emplace_back(start, end);
            placed = true;
            out.emplace_back(s, e);
        } else {
            // The new range grows here and is not stored yet: later ranges are compared with the
            // grown bounds, and it is placed before the first range beyond it or after the loop.
            start = std::min(start, s);
            end = std::max(end, e);
        }
    }
    if (!placed)
        out.emplace_back(start, end);
    ranges = std::move(out);
}

// Marks a stretch as out of date. A range that reaches over both sides is split: removing 10 to 20
// from 0 to 30 leaves 0 to 10 and 20 to 30.
void remove_range(Ranges& ranges, uint64_t start, uint64_t end)
{
    Ranges out;
    out.reserve(ranges.size() + 1);
    for (auto [s, e] : ranges) {
        if (e <= start || s >= end) {
            out.emplace_back(s, e);
            continue;
        }
        if (s < start)
            out.emplace_back(s, start);
        if (e > end)
            out.emplace_back(end, e);
    }
    ranges = std::move(out);
}

// After an edit of [start, old_end) to [start, new_end): ranges after it move, ranges across it lose it.
void shift_ranges(Ranges& ranges, uint64_t start, uint64_t old_end, uint64_t new_end)
{
    Ranges out;
    out.reserve(ranges.size() + 1);
    for (auto [s, e] : ranges) {
        if (e <= start) {
            out.emplace_back(s, e);
            continue;
        }
        if (s < start)
            out.emplace_back(s, start);
        // Subtracting old_end before adding new_end keeps the unsigned values from wrapping, as
        // both operands are at least old_end. Replacing 40 to 50 with 15 bytes turns a range 0 to
        // 100 into 0 to 40 and 55 to 105; the new text itself is left uncovered.
        if (e > old_end)
            out.emplace_back(std::max(s, old_end) - old_end + new_end, e - old_end + new_end);
    }
    ranges = std::move(out);
}

// The parts of [start, end) not in `ranges`.
Ranges gaps(const Ranges& ranges, uint64_t start, uint64_t end)
{
    Ranges out;
    // Everything before `at` is either covered or already reported. With 10 to 20 and 30 to 40
    // covered, asking for 15 to 50 moves it to 20, reports 20 to 30, moves it to 40, and the last
    // step reports 40 to 50. This relies on the list being sorted.
    uint64_t at = start;
    for (auto [s, e] : ranges) {
        if (e <= at)
            continue;
        if (s >= end)
            break;
        if (s > at)
            out.emplace_back(at, s);
        at = std::max(at, e);
        if (at >= end)
            break;
    }
    if (at < end)
        out.emplace_back(at, end);
    return out;
}

} // namespace

// A failed step leaves the object usable with less: m_config may be set while m_parser stays null,
// in which case reparse builds no tree and cover yields no spans.
LanguageSupport::LanguageSupport(EditorLanguage language) : m_language(language)
{
    if (language == EditorLanguage::None)
        return;
    m_config = build_highlight_configs(language);
    const TSLanguage* grammar = grammar_for(language);
    if (!grammar)
        return;
    uint32_t version = ts_language_abi_version(grammar);
    // Checked by hand before the parser sees the grammar so that the log can name the version that
    // was refused.
    if (version < 13 || version > 15) {
        log::warn(indent_log_target, "tree-sitter indent parser for {} failed: {}", language_name(language),
                  "Incompatible language version " + std::to_string(version) + ". Expected minimum 13, maximum 15");
        return;
    }
    m_parser = ts_parser_new();
    if (!ts_parser_set_language(m_parser, grammar)) {
        ts_parser_delete(m_parser);
        // A null m_parser is the one sign of "no parsing" that reparse and on_text_replaced test,
        // so a parser without a language must not be kept.
        m_parser = nullptr;
        return;
    }
    if (language == EditorLanguage::Markdown)
        m_chunked = std::make_unique<ChunkedTree>(m_parser);
}

LanguageSupport::~LanguageSupport()
{
    // The chunked tree was built with m_parser, so it has to go before the parser is deleted.
    m_chunked.reset();
    if (m_tree)
        ts_tree_delete(m_tree);
    if (m_parser)
        ts_parser_delete(m_parser);
}

// Flat copy of the rope, built when first needed and reused until m_generation moves on. The view
// points into m_text, so it must not be used after the next reparse.
std::string_view LanguageSupport::text_of(const primitives::Rope& rope)
{
    if (!m_text || m_text_generation != m_generation) {
        m_text = rope.to_string();
        m_text_generation = m_generation;
    }
    return *m_text;
}

void LanguageSupport::reparse(const primitives::Rope& rope, const std::optional<primitives::BufferEdit>& edit)
{
    // Has to be read before the generation is raised, after which the cached text would always
    // look outdated.
    bool text_current = m_text && m_text_generation == m_generation;
    ++m_generation;
    if (edit && text_current && edit->old_end <= m_text->size()) {
        // Patches the cached copy with only the edited bytes instead of flattening the whole rope
        // again on every keystroke.
        m_text->replace(edit->start, edit->old_end - edit->start, rope.slice(edit->start, edit->new_end));
        m_text_generation = m_generation;
    } else {
        // No replacement is built here; text_of flattens the rope if someone asks for the text.
        m_text.reset();
    }
    if (!m_parser)
        return;
    if (m_chunked && rope.len_bytes() <= max_tree_bytes) {
        // Checks that this edit alone leads from the snapshot to the rope, by comparing lengths.
        // If 40 to 50 became 40 to 55 in a text now 105 bytes long, the old one must have had 50 +
        // (105 - 55) = 100 bytes. Otherwise the pieces are dropped and parsed again on demand.
        if (edit && m_snapshot.len_bytes() == edit->old_end + (rope.len_bytes() - edit->new_end)) {
            // Spans and covered ranges move to the new offsets first, because the changed range
            // returned below is removed in terms of the new text.
            shift_spans(m_spans, edit->start, edit->old_end, edit->new_end);
            shift_ranges(m_covered, edit->start, edit->old_end, edit->new_end);
            auto [lo, hi] = m_chunked->edit(m_snapshot, rope, text_of(rope), *edit);
            auto [row_lo, row_hi] = whole_rows(rope, lo, hi);
            remove_range(m_covered, row_lo, row_hi);
        } else {
            m_chunked->clear();
            m_spans.clear();
            m_covered.clear();
        }
        m_snapshot = rope;
        return;
    }
    if (rope.len_bytes() > max_tree_bytes) {
        if (m_tree)
            ts_tree_delete(m_tree);
        // With no tree, cover drops the spans and tree_for_indent hands on a null tree.
        m_tree = nullptr;
        m_snapshot = rope;
        return;
    }
    // Only an edit lets the old tree be reused. Without one the text may be unrelated, so the old
    // tree is freed and the parse starts from nothing.
    TSTree* old = edit ? m_tree : nullptr;
    if (!edit && m_tree) {
        ts_tree_delete(m_tree);
        m_tree = nullptr;
    }
    if (old && edit) {
        TSInputEdit e {};
        e.start_byte = static_cast<uint32_t>(edit->start);
        e.old_end_byte = static_cast<uint32_t>(edit->old_end);
        e.new_end_byte = static_cast<uint32_t>(edit->new_end);
        // The first two points are positions in the text before the edit and need the old
        // snapshot, while new_end belongs to the new rope. This is why m_snapshot is replaced only
        // at the end of the method.
        e.start_point = point_of(m_snapshot, edit->start);
        e.old_end_point = point_of(m_snapshot, edit->old_end);
        e.new_end_point = point_of(rope, edit->new_end);
        // The old tree must be told of the edit before the parse, or the parser would reuse nodes
        // at the wrong offsets. The comparison of both trees below needs it as well.
        ts_tree_edit(old, &e);
    }
    RopeInput payload { &rope, std::nullopt };
    TSInput input {};
    input.payload = &payload;
    input.read = read_rope_chunk;
    input.encoding = TSInputEncodingUTF8;
    TSTree* fresh = ts_parser_parse(m_parser, old, input);

    if (edit) {
        shift_spans(m_spans, edit->start, edit->old_end, edit->new_end);
        shift_ranges(m_covered, edit->start, edit->old_end, edit->new_end);
        // Starts from the edit itself, so its rows are highlighted again even if the trees have
        // the same structure, as when one letter of a name changes.
        uint64_t lo = edit->start;
        uint64_t hi = edit->new_end;
        if (old && fresh) {
            uint32_t count = 0;
            // An edit can change the meaning of text far from it, as an opened comment does. The
            // ranges are joined into one stretch from the lowest start to the highest end,
            // including what lies between them.
            TSRange* changed = ts_tree_get_changed_ranges(old, fresh, &count);
            for (uint32_t i = 0; i < count; ++i) {
                lo = std::min<uint64_t>(lo, changed[i].start_byte);
                hi = std::max<uint64_t>(hi, changed[i].end_byte);
            }
            // tree-sitter allocates this array with malloc and leaves it to the caller to free.
            free(changed);
        }
        // The rows around the change are highlighted again when next asked for.
        auto [row_lo, row_hi] = whole_rows(rope, lo, hi);
        remove_range(m_covered, row_lo, row_hi);
    } else {
        m_spans.clear();
        m_covered.clear();
    }
    if (old)
        ts_tree_delete(old);
    m_tree = fresh;
    m_snapshot = rope;
}

const std::vector<HighlightSpan>& LanguageSupport::spans_for(const primitives::Rope& rope)
{
    cover(rope, 0, rope.len_bytes());
    return m_spans;
}

// Highlights what is missing inside the range and nothing outside it, so the cost follows what is
// on screen and not the size of the text.
std::vector<HighlightSpan> LanguageSupport::spans_in(const primitives::Rope& rope, uint64_t start, uint64_t end)
{
    cover(rope, start, end);
    return primitives::spans_in_range(m_spans, start, end);
}

// Brings m_spans up to date for a range and records that in m_covered. Everything already covered
// is left alone, so repeated calls for the same rows return at once.
void LanguageSupport::cover(const primitives::Rope& rope, uint64_t start, uint64_t end)
{
    if (!m_config || (!m_tree && !m_chunked) || m_pending) {
        if (m_pending || (!m_tree && !m_chunked)) {
            // While a background run is pending, or without a tree, old spans would colour the
            // wrong text, so none are kept.
            m_spans.clear();
            m_covered.clear();
        }
        return;
    }
    end = std::min(end, rope.len_bytes());
    if (rope.len_bytes() == 0 || start >= end) {
        if (rope.len_bytes() == 0)
            m_spans.clear();
        return;
    }
    auto missing = gaps(m_covered, start, end);
    if (missing.empty())
        return;
    std::string_view text = text_of(rope);
    if (m_chunked) {
        for (auto [gap_lo, gap_hi] : missing) {
            auto [lo, hi] = whole_rows(rope, gap_lo, gap_hi);
            cover_chunks(text, lo, hi);
        }
        return;
    }
    for (auto [gap_lo, gap_hi] : missing) {
        auto [lo, hi] = whole_rows(rope, gap_lo, gap_hi);
        // A refused split has stored nothing, so the gap simply goes on to the single run below.
        if (hi - lo >= parallel_split_bytes && cover_in_parts(rope, text, lo, hi))
            continue;
        // A token that reaches into the gap is highlighted whole, so a predicate on its text (a comment's opening, a
        // constant's capitals) decides for all of it.
        TSNode around = ts_node_descendant_for_byte_range(ts_tree_root_node(m_tree), static_cast<uint32_t>(lo),
                                                          static_cast<uint32_t>(hi));
        if (!ts_node_is_null(around)) {
            uint64_t s = ts_node_start_byte(around);
            uint64_t e = ts_node_end_byte(around);
            // Only a leaf is taken whole, and only up to 64 KiB, so one huge token does not make a
            // small request expensive.
            if (e - s <= 65536 && ts_node_child_count(around) == 0) {
                lo = std::min(lo, s);
                hi = std::max(hi, e);
            }
        }
        // The region may grow once more. The run, the splice and m_covered must all use the grown
        // bounds, or old spans at its edges would stay beside the new ones.
        std::tie(lo, hi) = highlight_region_for(*m_config, *m_tree, text, lo, hi);
        splice_spans(m_spans, lo, hi, run_highlighter_in_range(*m_config, *m_tree, text, lo, hi));
        add_range(m_covered, lo, hi);
    }
}

// Highlights a large gap in parallel and returns false, with nothing changed, if it can't be cut
// cleanly. All cuts are tested on the calling thread before any work is started.
bool LanguageSupport::cover_in_parts(const primitives::Rope& rope, std::string_view text, uint64_t lo, uint64_t hi)
{
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    uint64_t from = lo;
    for (uint64_t k = 1; k <= split_parts; ++k) {
        // Evenly spaced cuts are moved back to the start of their row. For a gap from 0 to
        // 1,600,000 the first cut is aimed at 100,000; if that row begins at 99,980, the first
        // part ends there and the next one starts there.
        uint64_t at = lo + (hi - lo) * k / split_parts;
        // The last part ends exactly at hi, so the parts always add up to the whole gap.
        uint64_t to = k == split_parts ? hi : whole_rows(rope, at, at).first;
        if (to <= from)
            continue;
        // Only parts a single run would not grow (a token or injection across the cut): else the gap runs whole.
        TSNode around = ts_node_descendant_for_byte_range(ts_tree_root_node(m_tree), static_cast<uint32_t>(from),
                                                          static_cast<uint32_t>(to));
        if (!ts_node_is_null(around) && ts_node_child_count(around) == 0)
            return false;
        if (highlight_region_for(*m_config, *m_tree, text, from, to) != std::pair(from, to))
            return false;
        parts.emplace_back(from, to);
        from = to;
    }
    // Sized before the threads start: each task writes only its own element, so no lock is needed
    // and nothing is moved meanwhile.
    std::vector<std::vector<HighlightSpan>> fresh(parts.size());
    run_pieces_in_parallel(parts.size(), [&](size_t i) {
        // A tree is read by one thread at a time: each part reads its own shallow copy.
        TSTree* copy = ts_tree_copy(m_tree);
        fresh[i] = run_highlighter_in_range(*m_config, *copy, text, parts[i].first, parts[i].second);
        ts_tree_delete(copy);
    });
    std::vector<SpanPatch> patches;
    for (size_t i = 0; i < parts.size(); ++i) {
        patches.push_back({ parts[i].first, parts[i].second, std::move(fresh[i]) });
        add_range(m_covered, parts[i].first, parts[i].second);
    }
    // The parts were built from front to back, so the patches are in order and do not overlap, and
    // one pass can splice them all.
    splice_spans(m_spans, std::move(patches));
    return true;
}

// Chunked counterpart of the gap loop in cover. lo and hi are offsets in the whole text, while
// each tree counts from the start of its own piece.
void LanguageSupport::cover_chunks(std::string_view text, uint64_t lo, uint64_t hi)
{
    m_chunked->parse_to(text, hi);
    // Each piece is highlighted alone (on several threads when many), then the results are spliced in order.
    struct PieceHighlight {
        // Borrowed from m_chunked, which must not parse, edit or clear until the results have been
        // spliced.
        const ChunkedTree::Chunk* chunk = nullptr;
        uint64_t s = 0;
        uint64_t e = 0;
        std::vector<HighlightSpan> fresh;
    };
    std::vector<PieceHighlight> pieces;
    for (const ChunkedTree::Chunk& chunk : m_chunked->chunks()) {
        if (chunk.end <= lo && !(chunk.end == text.size() && lo == text.size()))
            continue;
        if (chunk.start >= hi)
            break;
        pieces.push_back({ &chunk, 0, 0, {} });
    }
    const HighlightConfig& config = *m_config;
    // May run on several threads. It writes only to its own entry, and each piece has its own
    // tree, so unlike in cover_in_parts no tree needs copying.
    auto highlight_piece = [&](size_t index) {
        PieceHighlight& piece = pieces[index];
        const ChunkedTree::Chunk& chunk = *piece.chunk;
        // The piece's own text with the line after it, as it was parsed; offsets relative to the piece.
        std::string_view source = text.substr(chunk.start, chunk.parsed_end - chunk.start);
        uint64_t length = chunk.end - chunk.start;
        // Cuts the request down to this piece and makes it relative. For a piece from 1000 to 1500
        // and a request from 1200 to 2000, s is 200 and e is 500.
        uint64_t s = std::max(lo, chunk.start) - chunk.start;
        uint64_t e = std::min(hi, chunk.end) - chunk.start;
        TSNode around = ts_node_descendant_for_byte_range(ts_tree_root_node(chunk.tree), static_cast<uint32_t>(s),
                                                          static_cast<uint32_t>(e));
        if (!ts_node_is_null(around) && ts_node_child_count(around) == 0) {
            uint64_t node_start = ts_node_start_byte(around);
            uint64_t node_end = ts_node_end_byte(around);
            if (node_end - node_start <= 65536) {
                s = std::min(s, node_start);
                e = std::max(e, node_end);
            }
        }
        std::tie(s, e) = highlight_region_for(config, *chunk.tree, source, s, std::min(e, length));
        // The region may reach into the extra line after the piece, but that line belongs to the
        // next piece. Without this limit two patches could cover the same bytes.
        e = std::min(e, length);
        piece.s = s;
        piece.e = e;
        if (s >= e)
            return;
        piece.fresh = run_highlighter_in_range(config, *chunk.tree, source, s, e);
        for (auto& span : piece.fresh) {
            // Back to offsets in the whole text, which is what m_spans holds: 210 in a piece
            // starting at 1000 becomes 1210.
            span.start += chunk.start;
            span.end += chunk.start;
        }
    };
    if (pieces.size() >= parallel_highlight_pieces)
        run_pieces_in_parallel(pieces.size(), highlight_piece);
    else
        for (size_t i = 0; i < pieces.size(); ++i)
            highlight_piece(i);
    std::vector<SpanPatch> patches;
    patches.reserve(pieces.size());
    for (PieceHighlight& piece : pieces) {
        if (piece.s >= piece.e)
            continue;
        uint64_t start = piece.chunk->start;
        patches.push_back({ start + piece.s, start + piece.e, std::move(piece.fresh) });
        add_range(m_covered, start + piece.s, start + piece.e);
    }
    splice_spans(m_spans, std::move(patches));
}

std::optional<std::vector<HighlightSpan>> LanguageSupport::highlight_spans(const primitives::Editor&,
                                                                           const primitives::Rope& rope, uint64_t start,
                                                                           uint64_t end)
{
    // Nothing is returned only when the language has no highlight configuration. While a
    // background run is pending the answer is an empty list, not a missing one.
    if (!m_config)
        return std::nullopt;
    return spans_in(rope, start, end);
}

// Handles text that was replaced as a whole, where no old offset can be kept. The background route
// needs an attached editor to deliver its result to; without one, reparse does the work before
// this returns.
void LanguageSupport::on_text_replaced(primitives::Editor& editor, ui::App& app)
{
    m_spans.clear();
    m_covered.clear();
    if (m_editor && m_config && m_parser && !m_chunked && editor.buffer.rope.len_bytes() <= max_tree_bytes) {
        // Outdates the cached text and any earlier background result. It must come before
        // start_background_highlight, which records the number as its own.
        ++m_generation;
        if (m_tree)
            ts_tree_delete(m_tree);
        // An edit made before the result arrives finds no tree and therefore parses the new text
        // from scratch.
        m_tree = nullptr;
        m_snapshot = editor.buffer.rope;
        start_background_highlight(editor.buffer.rope, app);
        return;
    }
    reparse(editor.buffer.rope, std::nullopt);
    // Markdown: the first screen is parsed when drawn; the rest of the pieces on the background executor, so
    // scrolling far does not parse on the UI thread.
    if (m_editor && m_config && m_chunked && editor.buffer.rope.len_bytes() <= max_tree_bytes)
        start_background_pieces(editor.buffer.rope, app);
}

namespace {

// Pieces parsed in the background, freed unless adopted.
struct BackgroundPieces {
    std::vector<ChunkedTree::Chunk> chunks;
    BackgroundPieces() = default;
    // The source is left without pieces so that its destructor frees nothing; each tree may be
    // deleted only once.
    BackgroundPieces(BackgroundPieces&& other) noexcept : chunks(std::move(other.chunks)) { other.chunks.clear(); }
    BackgroundPieces& operator=(BackgroundPieces&&) = delete;
    ~BackgroundPieces()
    {
        for (auto& c : chunks)
            ts_tree_delete(c.tree);
    }
};

} // namespace

// How far the text has been parsed: a growing offset for Markdown, and all or nothing for a single
// tree.
uint64_t LanguageSupport::parsed_bytes() const
{
    if (m_chunked)
        return m_chunked->parsed_end();
    return m_tree ? m_snapshot.len_bytes() : 0;
}

void LanguageSupport::start_background_pieces(const primitives::Rope& rope, ui::App& app)
{
    // Captures the rope and the language but not `this`, because the editor and its support may be
    // gone before the job ends.
    auto job = [rope, language = m_language] {
        BackgroundPieces out;
        // A parser serves one thread at a time, so the job makes its own and leaves m_parser to
        // the UI thread.
        TSParser* parser = ts_parser_new();
        if (const TSLanguage* grammar = grammar_for(language); grammar && ts_parser_set_language(parser, grammar))
            out.chunks = ChunkedTree::parse_all(parser, rope.to_string());
        ts_parser_delete(parser);
        return out;
    };
    uint64_t generation = m_generation;
    app.spawn([job = std::move(job), editor = *m_editor, generation](ui::AsyncApp cx) mutable -> ui::Task<void> {
           auto task = cx.background_spawn(std::move(job));
           BackgroundPieces result = co_await std::move(task);
           (void)cx.update([&](ui::App& a) {
               (void)editor.update(a, [&](primitives::Editor& e, ui::Context<primitives::Editor>&) {
                   // The support is looked up again through the weak editor handle, since the
                   // extension may have been replaced. The generation then shows whether the text
                   // is still the one that was parsed.
                   auto* support = dynamic_cast<LanguageSupport*>(e.extension_slot().get());
                   // Edited meanwhile: the pieces are parsed as far as asked on the UI thread, as before.
                   if (!support || !support->m_chunked || support->m_generation != generation)
                       return;
                   // The same text cut by the same rule: the pieces equal those parsed so far, so spans stay.
                   support->m_chunked->adopt(std::move(result.chunks));
                   // The trees now belong to m_chunked; leaving them here would let the result's
                   // destructor free them a second time.
                   result.chunks.clear();
               });
           });
       })
        .detach();
}

namespace {

// Frees a result nobody takes over, for example when the editor has closed or newer text has its
// own run.
struct TreeDeleter {
    void operator()(TSTree* tree) const
    {
        if (tree)
            ts_tree_delete(tree);
    }
};

struct BackgroundHighlight {
    std::unique_ptr<TSTree, TreeDeleter> tree;
    std::vector<HighlightSpan> spans;
};

} // namespace

void LanguageSupport::start_background_highlight(const primitives::Rope& rope, ui::App& app)
{
    // Marks this run as the one being waited for. Until it is reset, cover returns no spans and
    // starts no highlighting on the UI thread.
    m_pending = m_generation;
    auto job = [rope, config = m_config, language = m_language] {
        BackgroundHighlight out;
        const TSLanguage* grammar = grammar_for(language);
        TSParser* parser = ts_parser_new();
        if (grammar && ts_parser_set_language(parser, grammar)) {
            std::string text = rope.to_string();
            out.tree.reset(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size())));
            if (out.tree)
                out.spans = run_highlighter_in_range(*config, *out.tree, text, 0, text.size());
        }
        ts_parser_delete(parser);
        return out;
    };
    uint64_t generation = m_generation;
    app.spawn([job = std::move(job), editor = *m_editor, generation](ui::AsyncApp cx) mutable -> ui::Task<void> {
           auto task = cx.background_spawn(std::move(job));
           BackgroundHighlight result = co_await std::move(task);
           (void)cx.update([&](ui::App& a) {
               (void)editor.update(a, [&](primitives::Editor& e, ui::Context<primitives::Editor>& ecx) {
                   auto* support = dynamic_cast<LanguageSupport*>(e.extension_slot().get());
                   // m_pending tells runs apart, m_generation tells texts apart. Say text 5 starts
                   // run 5: a second replacement sets both to 6, and run 5 stops here. An edit
                   // raises only m_generation to 6, so run 5 passes this test and is started again
                   // below.
                   if (!support || support->m_pending != generation)
                       return; // a newer text replaced this one and has its own run
                   support->m_pending.reset();
                   if (support->m_generation != generation) {
                       // Edited meanwhile: those edits built a tree on the UI thread; highlight the text as it is now.
                       support->start_background_highlight(e.buffer.rope, a);
                       return;
                   }
                   // Usually null, but after a restarted run it holds the tree that the edits
                   // built meanwhile.
                   if (support->m_tree)
                       ts_tree_delete(support->m_tree);
                   support->m_tree = result.tree.release();
                   support->m_spans = std::move(result.spans);
                   // The job highlighted the text from end to end, so cover finds no gaps until
                   // the next edit.
                   support->m_covered = { { 0, e.buffer.rope.len_bytes() } };
                   // Anything cached during the wait came from empty span lists, so it has to go
                   // before the redraw that notify asks for.
                   e.highlight_cache.clear();
                   ecx.notify();
               });
           });
       })
        .detach();
}

// Gives the support the weak handle its background work needs, which exists only once the editor
// is an entity. Does nothing if the editor carries some other extension or none.
void attach_language_support(const ui::Entity<primitives::Editor>& editor, ui::App& app)
{
    editor.update(app, [&](primitives::Editor& e, ui::Context<primitives::Editor>& cx) {
        if (auto* support = dynamic_cast<LanguageSupport*>(e.extension_slot().get()))
            support->attach(cx.weak_entity());
    });
}

void LanguageSupport::on_buffer_changed(primitives::Editor& editor, const primitives::BufferEdit& edit, ui::Window&,
                                        ui::App&)
{
    text_changed(editor, edit);
}

// The tree must be current before indent_after reads it. That method calls back here for its own
// change, and this ends after one round because inserted blanks match neither of its cases.
void LanguageSupport::text_changed(primitives::Editor& editor, const primitives::BufferEdit& edit)
{
    // Without a tree yet (an editor typed into before any set_text) the parse starts afresh.
    reparse(editor.buffer.rope, edit);
    indent_after(editor, edit);
}

// Returns the tree that holds `byte` and the offset where that tree's text starts, which
// suggest_indent needs to translate positions. The tree remains owned by this object and may be
// null.
std::pair<const TSTree*, uint64_t> LanguageSupport::tree_for_indent(uint64_t byte, std::string_view text)
{
    if (!m_chunked)
        return { m_tree, 0 };
    // One byte further than asked, so the piece that contains `byte` itself gets parsed.
    m_chunked->parse_to(text, byte + 1);
    const ChunkedTree::Chunk* chunk = m_chunked->chunk_at(std::min<uint64_t>(byte, text.size()));
    return chunk ? std::pair<const TSTree*, uint64_t>(chunk->tree, chunk->start) : std::pair<const TSTree*, uint64_t>(nullptr, 0);
}

// Reacts to two kinds of insertion: a lone line break, which indents the new row, and a lone
// closing bracket, which may realign its row. Longer insertions such as pasted blocks keep their
// own indentation.
void LanguageSupport::indent_after(primitives::Editor& editor, const primitives::BufferEdit& edit)
{
    if (edit.new_end < edit.start)
        return;
    const primitives::Rope& rope = editor.buffer.rope;
    std::string inserted = rope.slice(edit.start, edit.new_end);
    if (inserted == "\n" || inserted == "\r" || inserted == "\r\n") {
        std::string_view text = text_of(rope);
        // Counts the line feeds before the insertion's end, including one just typed. After a line
        // feed is added to "if x {", new_end is 7 and the row is 1.
        auto row = static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(edit.new_end), '\n'));
        auto [tree, tree_start] = tree_for_indent(edit.new_end, text);
        std::string indent = suggest_indent(tree, m_language, text, row, tree_start);
        if (indent.empty())
            return;
        if (!editor.read_only()) {
            primitives::BufferEdit change = editor.buffer.replace_range(edit.new_end, edit.new_end, indent);
            // Replaces the contents of m_text, so `text` must not be read after this call;
            // `indent` is a string of its own.
            text_changed(editor, change);
        }
        editor.buffer.set_cursor(edit.new_end + indent.size());
        return;
    }
    if (inserted == ")" || inserted == "]" || inserted == "}") {
        std::string_view text = text_of(rope);
        auto row = static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(edit.new_end), '\n'));
        // Finds the last line feed before the insertion's end. In "{\n    }" with new_end 7 it is
        // at 1, so the line starts at 2 and `ws` below becomes 4.
        size_t line_start = edit.new_end == 0 ? 0 : text.rfind('\n', edit.new_end - 1);
        line_start = line_start == std::string::npos || edit.new_end == 0 ? 0 : line_start + 1;
        size_t line_end = text.find('\n', edit.new_end);
        std::string_view line = std::string_view(text).substr(line_start, line_end == std::string::npos
                                                                            ? std::string::npos
                                                                            : line_end - line_start);
        // In text with CRLF line ends the carriage return is still part of the line and would make
        // the comparison with the bracket fail.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t ws = 0;
        while (ws < line.size() && (line[ws] == ' ' || line[ws] == '\t'))
            ++ws;
        std::string_view rest = line.substr(ws);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
            rest.remove_suffix(1);
        // The row is realigned only when the bracket stands alone on it; a bracket typed after
        // other code leaves the indentation as it is.
        if (rest != inserted)
            return;
        auto [tree, tree_start] = tree_for_indent(edit.new_end, text);
        std::string indent = suggest_indent(tree, m_language, text, row, tree_start);
        if (indent == line.substr(0, ws) || editor.read_only())
            return;
        // The change lies before the cursor, so the distance to the end of the text stays the same
        // while the offset does not. In "{\n    }\nx" the cursor at 7 of 9 is 2 from the end; with
        // the four spaces removed the length is 5 and the cursor lands on 3, again just after the
        // bracket.
        uint64_t cursor_from_end = editor.buffer.len() - editor.buffer.head;
        primitives::BufferEdit change = editor.buffer.replace_range(line_start, line_start + ws, indent);
        text_changed(editor, change);
        editor.buffer.set_cursor(editor.buffer.len() - std::min(cursor_from_end, editor.buffer.len()));
    }
}

// Maps theme colours to editor colours. It is called again through style_provider, so it reads the
// active theme each time and keeps nothing.
primitives::EditorStyle editor_style_from_theme(ui::App& app)
{
    if (!app.has_global<AppTheme>())
        return primitives::default_editor_style();
    const ThemeColors& c = active_theme(app).colors;
    auto hsla = [](const Rgba& rgba) { return ui::Hsla::from_rgba({ rgba.r, rgba.g, rgba.b, rgba.a }); };
    auto mix = [&](float t) {
        const Rgba& b = c.background;
        const Rgba& f = c.foreground;
        // Straight blend from background (0) to foreground (1), alpha included. With a channel at
        // 0.1 and 0.9, mix(0.05) gives 0.14, a tint that works on dark and light themes alike.
        return hsla({ b.r + (f.r - b.r) * t, b.g + (f.g - b.g) * t, b.b + (f.b - b.b) * t, b.a + (f.a - b.a) * t });
    };
    primitives::EditorStyle s;
    s.background = hsla(c.background);
    s.gutter_background = mix(0.05f);
    s.current_line_background = mix(0.10f);
    s.selection = hsla(c.selection_background);
    s.text = hsla(c.foreground);
    s.placeholder = mix(0.5f);
    s.line_number = mix(0.5f);
    s.current_line_number = hsla(c.foreground);
    s.cursor = hsla(c.cursor);
    s.keyword = hsla(c.blue);
    s.type_name = hsla(c.cyan);
    s.function = hsla(c.yellow);
    s.string = hsla(c.green);
    s.number = hsla(c.magenta);
    s.constant = hsla(c.bright_blue);
    s.comment = hsla(c.bright_black);
    s.operator_ = hsla(c.foreground);
    s.punctuation = mix(0.5f);
    s.property = hsla(c.bright_cyan);
    return s;
}

primitives::VerticalScrollbarStyle editor_scrollbar_style_from_theme(ui::App& app)
{
    primitives::VerticalScrollbarStyle style = primitives::scrollbar_style_default();
    if (!app.has_global<AppTheme>())
        return style;
    const ThemeColors& c = active_theme(app).colors;
    auto toward_foreground = [&](float t) {
        const Rgba& b = c.background;
        const Rgba& f = c.foreground;
        return ui::Hsla::from_rgba({ b.r + (f.r - b.r) * t, b.g + (f.g - b.g) * t, b.b + (f.b - b.b) * t, b.a + (f.a - b.a) * t });
    };
    // A blend of 0 is the background itself, so the edge fades into the editor; the thumb then
    // moves closer to the foreground from idle to hover to active.
    style.edge_fade_colour = toward_foreground(0);
    style.idle_thumb_colour = toward_foreground(0.18f);
    style.hover_thumb_colour = toward_foreground(0.30f);
    style.active_thumb_colour = toward_foreground(0.42f);
    return style;
}

// One and a half times the font size, rounded to a whole number: 13 gives 19.5 and so 20, while 12
// gives 18.
float editor_line_height(float font_size)
{
    return std::round(font_size * 1.5f);
}

// Builds an editor with font, style and language support in place. Once it is an entity,
// attach_language_support has to be called on it, or replaced text is parsed without the
// background executor.
primitives::Editor editor_language_support(ui::App& app, EditorLanguage language)
{
    primitives::Editor editor(app);
    // The live settings when the application has them (a bare window in a test or an example uses the defaults).
    const AppSettings defaults;
    const AppSettings& settings = app.has_global<AppSettingsState>() ? app_settings(app) : defaults;
    float size = settings.terminal.font_size;
    // The setters change the editor in place; assigning their result back would move it into itself, which
    // empties its strings.
    std::move(editor).font_family(settings.terminal.font_family).font_size(size).line_height(editor_line_height(size));
    editor.rounded_selection = settings.appearance.use_rounded_selection;
    ui::App* app_ptr = &app;
    // Looks the colours up at each call instead of storing them, so a theme change reaches
    // existing editors. It holds a plain pointer, so the app must outlive the editor.
    editor.style_provider = [app_ptr] { return editor_style_from_theme(*app_ptr); };
    editor.scrollbar_style_provider = [app_ptr] { return editor_scrollbar_style_from_theme(*app_ptr); };
    // Installed even for EditorLanguage::None: there is no tree then, but indent_after still asks
    // suggest_indent about new rows.
    std::move(editor).extension(std::make_unique<LanguageSupport>(language));
    if (language != EditorLanguage::None)
        std::move(editor).highlighter(std::make_shared<SyntaxHighlighter>(language));
    editor.highlight_cache.clear();
    return editor;
}

} // namespace vh::app
