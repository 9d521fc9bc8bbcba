// Syntax highlighting with tree-sitter: per-language highlight configurations (compiled highlight, injection and
// locals queries, built once per run and shared by every thread), our own iteration over their captures (predicates,
// injected languages, local variables) reduced to flat spans of ten kinds, and the highlighter the code editor holds.
#pragma once

#include "app/syntax/languages.h"
#include "primitives/editor/highlight.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct TSTree;

namespace vh::app {

using SyntaxKind = primitives::HighlightKind;
using HighlightSpan = primitives::HighlightSpan;

// The 23 highlight names the queries' captures are mapped to, in order, and the kind each paints.
std::span<const std::string_view> recognised_highlight_names();
SyntaxKind kind_of_highlight_name(size_t index);
// The recognised name a capture name maps to (every dot part present, most parts wins, earlier on ties).
std::optional<size_t> highlight_name_for_capture(std::string_view capture_name);

struct HighlightConfig;

// The language's configuration, built on first request under the cache's lock; nullptr when building it failed
// (logged once as a warning).
const HighlightConfig* build_highlight_configs(EditorLanguage language);

// The configuration of an injected language named by a query (cut at the first white space or comma).
const HighlightConfig* resolve_injection_language(std::string_view name);

// Spans of the whole text, from scratch, on the calling thread's engine.
std::vector<HighlightSpan> run_highlighter(const HighlightConfig& config, std::string_view text);

// Spans for the bytes [start, end) of `text`, given the syntax tree of the whole text (parsed with the
// configuration's grammar); spans are clipped to the range. Used by the incremental highlighter.
std::vector<HighlightSpan> run_highlighter_in_range(const HighlightConfig& config, const TSTree& tree,
                                                    std::string_view text, uint64_t start, uint64_t end);

// The range a change must re-highlight at least grows to what the configuration needs: the whole text for languages
// with local variables or combined injections, else the injected regions it touches.
std::pair<uint64_t, uint64_t> highlight_region_for(const HighlightConfig& config, const TSTree& tree,
                                                   std::string_view text, uint64_t start, uint64_t end);

// The highlighter the code editor keeps: only the language; every call highlights its text from scratch.
class SyntaxHighlighter : public primitives::Highlighter {
public:
    explicit SyntaxHighlighter(EditorLanguage language) : m_language(language) {}
    EditorLanguage language() const { return m_language; }
    std::vector<HighlightSpan> highlight(std::string_view text) const override;

private:
    EditorLanguage m_language;
};

std::vector<HighlightSpan> highlight_text(const SyntaxHighlighter& highlighter, std::string_view text);

// Replaces the spans of [start, end) in `spans` (flat, in order) with `fresh` (inside that range), merging runs of
// one kind that touch at the seams, so the list stays what a single run over the whole text would give.
void splice_spans(std::vector<HighlightSpan>& spans, uint64_t start, uint64_t end, std::vector<HighlightSpan> fresh);

// One replacement for the form below: the spans of [start, end) become `fresh`.
struct SpanPatch {
    uint64_t start = 0;
    uint64_t end = 0;
    std::vector<HighlightSpan> fresh;
};
// splice_spans for many ranges (in order, disjoint) in one pass over the spans.
void splice_spans(std::vector<HighlightSpan>& spans, std::vector<SpanPatch> patches);

// Moves spans after an edit of [start, old_end) to [start, new_end): spans after it shift, spans across it are cut.
void shift_spans(std::vector<HighlightSpan>& spans, uint64_t start, uint64_t old_end, uint64_t new_end);

} // namespace vh::app
