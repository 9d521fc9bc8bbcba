/*
 * Turns source text into sorted, coloured spans with tree-sitter queries. A language's query texts
 * are compiled once into a HighlightConfig that is shared for the rest of the run. Run then walks
 * the captures of the root tree, records highlight starts and ends for that layer, and queues a
 * further layer for each embedded language it finds. When no layer is left, the events are painted
 * byte by byte, deeper layers last, and equal neighbours become one span. Parser and cursors
 * belong to the calling thread; the configuration cache is shared and locked.
 */
#include "app/syntax/highlight.h"

#include "app/syntax/grammars.h"
#include "app/syntax/regex.h"
#include "base/log.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <tuple>
#include <string>

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::screens::app::sftp::highlight";
// Stands for "this query has no such capture". Real capture ids count up from zero, so comparing
// an id with it is simply false and callers need no extra test.
constexpr uint32_t no_capture = std::numeric_limits<uint32_t>::max();
// Doubles as a colour in events: there it paints a byte as deliberately uncoloured, while in
// capture_kind it means that the capture says nothing about colour.
constexpr uint8_t no_kind = 0xFF;
// "@none" (the text of a fence in a language we do not know): an explicit absence of colour that hides the
// enclosing node's colour instead of showing it through.
constexpr uint8_t explicit_none = 0xFE;

// The position in this list is the index that highlight_name_for_capture returns and
// recognised_kinds is read with. Adding, removing or moving a name needs the same change at the
// same position below.
constexpr std::array<std::string_view, 23> recognised_names { "attribute",
                                                              "boolean",
                                                              "comment",
                                                              "constant.builtin",
                                                              "constructor",
                                                              "escape",
                                                              "function",
                                                              "keyword",
                                                              "number",
                                                              "operator",
                                                              "property",
                                                              "punctuation",
                                                              "string.special.key",
                                                              "string",
                                                              "tag",
                                                              "text.emphasis",
                                                              "text.literal",
                                                              "text.reference",
                                                              "text.strong",
                                                              "text.title",
                                                              "text.uri",
                                                              "type",
                                                              "variable.builtin" };

using K = SyntaxKind;
// Parallel to recognised_names: index 3, "constant.builtin", gives Constant, and index 12,
// "string.special.key", gives Property.
constexpr std::array<SyntaxKind, 23> recognised_kinds {
    K::Property, K::Constant, K::Comment,  K::Constant, K::Type,    K::String,   K::Function, K::Keyword,
    K::Number,   K::Operator, K::Property, K::Punctuation, K::Property, K::String, K::Type,   K::Keyword,
    K::String,   K::Property, K::Keyword,  K::Keyword,  K::Property, K::Type,    K::Keyword,
};

// "a.b" gives "a" and "b", and an empty name gives one empty part, so the result is never empty.
// The parts are views into `name`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view name)
{
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (true) {
        size_t dot = name.find('.', at);
        parts.push_back(name.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos)
            break;
        at = dot + 1;
    }
    return parts;
}

} // namespace

std::span<const std::string_view> recognised_highlight_names()
{
    return recognised_names;
}

SyntaxKind kind_of_highlight_name(size_t index)
{
    // at() throws for an index outside the table.
    return recognised_kinds.at(index);
}

// A recognised name fits when each of its parts occurs somewhere in the capture name, whatever the
// order; the fit with the most parts wins. "string.special.key" fits both "string" and the
// three-part name and takes the latter. "function.method" falls back to "function", while a bare
// "variable" fits nothing because "variable.builtin" also asks for "builtin".
std::optional<size_t> highlight_name_for_capture(std::string_view capture_name)
{
    auto capture_parts = split_dots(capture_name);
    std::optional<size_t> best;
    size_t best_parts = 0;
    for (size_t i = 0; i < recognised_names.size(); ++i) {
        auto parts = split_dots(recognised_names[i]);
        bool all = std::ranges::all_of(parts, [&](std::string_view part) {
            return std::ranges::find(capture_parts, part) != capture_parts.end();
        });
        // The strict comparison lets the earlier table entry win a tie: "tag.attribute" fits
        // "attribute" and "tag" with one part each and becomes "attribute".
        if (all && parts.size() > best_parts) {
            best = i;
            best_parts = parts.size();
        }
    }
    return best;
}

// ---- Configurations ---------------------------------------------------------------------------------------------

namespace {

// One text condition of a query pattern, decoded once when the query is compiled so that testing a
// match needs no parsing. For Eq, either `value` or `other_capture` is the right-hand side; a set
// `other_capture` takes precedence.
struct TextPredicate {
    enum class Op { Eq, Match, AnyOf };
    Op op = Op::Eq;
    bool positive = true;
    bool any = false; // quantified captures: one node suffices instead of all
    uint32_t capture = no_capture;
    uint32_t other_capture = no_capture;
    std::string value;
    std::vector<std::string> values;
    // Shared so that the predicate stays copyable and copies use the same compiled expression.
    std::shared_ptr<Regex> regex;
};

// What a pattern's predicates and #set! properties say, looked up by pattern index for each match.
struct PatternInfo {
    std::vector<TextPredicate> predicates;
    std::optional<std::string> injection_language;
    bool injection_self = false;
    bool injection_parent = false;
    bool include_children = false;
    bool combined = false;
    bool non_local = false; // #is-not? local
    // Scopes see the definitions of their enclosing scopes unless the query sets this property to
    // something other than "true".
    bool scope_inherits = true;
};

} // namespace

// A compiled language, read-only once built, so threads can share it. Pattern indices fall into
// three consecutive groups: injections below locals_pattern_index, locals from there up to
// highlights_pattern_index, highlights after that. Both queries are compiled from the same source,
// so a pattern has the same index in each and `patterns` serves both. The struct has no destructor
// for its queries.
struct HighlightConfig {
    EditorLanguage language = EditorLanguage::None;
    std::string name;
    const TSLanguage* grammar = nullptr;
    TSQuery* query = nullptr;
    TSQuery* combined_query = nullptr; // only the combined injection patterns; nullptr when there are none
    uint32_t locals_pattern_index = 0;
    uint32_t highlights_pattern_index = 0;
    std::vector<PatternInfo> patterns;
    std::vector<uint8_t> capture_kind; // per capture of `query`: a SyntaxKind, or no_kind
    uint32_t injection_content = no_capture;
    uint32_t injection_language = no_capture;
    uint32_t local_scope = no_capture;
    uint32_t local_def = no_capture;
    uint32_t local_def_value = no_capture;
    uint32_t local_ref = no_capture;
    bool has_locals = false;
};

namespace {

// The view points into memory of the query and is valid as long as the query is.
std::string_view query_string(const TSQuery* query, uint32_t id)
{
    uint32_t len = 0;
    const char* s = ts_query_string_value_for_id(query, id, &len);
    return { s, len };
}

std::string_view capture_name(const TSQuery* query, uint32_t id)
{
    uint32_t len = 0;
    const char* s = ts_query_capture_name_for_id(query, id, &len);
    return { s, len };
}

// Finds the line holding the byte offset and reports row and column from one. For "a\nbc" and
// offset 3 the line starts at 2, which gives "2:2" and quotes "bc". The column counts bytes, not
// characters.
std::string query_error_text(TSQueryError error, uint32_t offset, std::string_view source)
{
    uint32_t row = 0;
    size_t line_start = 0;
    for (uint32_t i = 0; i < offset && i < source.size(); ++i)
        if (source[i] == '\n') {
            ++row;
            line_start = i + 1;
        }
    size_t column = offset - line_start;
    size_t line_end = source.find('\n', line_start);
    std::string_view line = source.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                                           : line_end - line_start);
    std::string_view kind = "Syntax";
    switch (error) {
    case TSQueryErrorNodeType: kind = "Invalid node type"; break;
    case TSQueryErrorField: kind = "Invalid field name"; break;
    case TSQueryErrorCapture: kind = "Invalid capture name"; break;
    case TSQueryErrorStructure: kind = "Impossible pattern"; break;
    case TSQueryErrorLanguage: kind = "Incompatible language"; break;
    default: break;
    }
    return "Query error at " + std::to_string(row + 1) + ":" + std::to_string(column + 1) + ". " + std::string(kind)
        + " in: " + std::string(line);
}

// Reads the predicates and properties of every pattern; unknown predicates are ignored as the library does.
Result<std::vector<PatternInfo>> read_patterns(const TSQuery* query)
{
    // One entry per pattern, also for those without predicates, so that a pattern index can be
    // used directly.
    std::vector<PatternInfo> infos(ts_query_pattern_count(query));
    for (uint32_t p = 0; p < infos.size(); ++p) {
        uint32_t count = 0;
        const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, p, &count);
        uint32_t i = 0;
        while (i < count) {
            // Predicates arrive as one flat list with a Done step after each. `end` finds that
            // step, the first step is the operator and the rest are its arguments; a lone Done
            // gives an empty operator and no arguments.
            uint32_t end = i;
            while (end < count && steps[end].type != TSQueryPredicateStepTypeDone)
                ++end;
            std::span<const TSQueryPredicateStep> args(steps + i + 1, end > i ? end - i - 1 : 0);
            std::string_view op = steps[i].type == TSQueryPredicateStepTypeString ? query_string(query, steps[i].value_id)
                                                                                 : std::string_view {};
            // Advanced before the predicate is interpreted, because the branches below leave with
            // `continue`.
            i = end + 1;
            auto str = [&](size_t k) -> std::optional<std::string_view> {
                if (k < args.size() && args[k].type == TSQueryPredicateStepTypeString)
                    return query_string(query, args[k].value_id);
                return std::nullopt;
            };
            auto cap = [&](size_t k) -> uint32_t {
                return k < args.size() && args[k].type == TSQueryPredicateStepTypeCapture ? args[k].value_id : no_capture;
            };
            PatternInfo& info = infos[p];
            if (op == "set!" || op == "is?" || op == "is-not?") {
                // Settings may name a capture first; only key and value count here.
                size_t k = cap(0) != no_capture ? 1 : 0;
                auto key = str(k);
                auto value = str(k + 1);
                if (!key)
                    continue;
                if (op == "is-not?" && *key == "local")
                    info.non_local = true;
                if (op != "set!")
                    continue;
                if (*key == "injection.language" && value)
                    info.injection_language = std::string(*value);
                else if (*key == "injection.self")
                    info.injection_self = true;
                else if (*key == "injection.parent")
                    info.injection_parent = true;
                else if (*key == "injection.include-children")
                    info.include_children = true;
                else if (*key == "injection.combined")
                    info.combined = true;
                else if (*key == "local.scope-inherits")
                    info.scope_inherits = !value || *value == "true";
                // Properties configure the pattern and must not become text conditions.
                continue;
            }
            TextPredicate pred;
            std::string_view base = op;
            if (base.starts_with("any-")) {
                pred.any = true;
                base.remove_prefix(4);
            }
            // The prefixes come off in this order, so "any-not-eq?" sets `any`, then clears
            // `positive`, and ends as "eq?". "not-any-of?" is kept whole because it is matched by
            // its full name below.
            if (base.starts_with("not-") && base != "not-any-of?") {
                pred.positive = false;
                base.remove_prefix(4);
            }
            if (base == "eq?") {
                pred.op = TextPredicate::Op::Eq;
                pred.capture = cap(0);
                if (pred.capture == no_capture || args.size() != 2)
                    return fail("Wrong arguments to #" + std::string(op), ErrorKind::Parse);
                // A string argument compares with fixed text, a capture with the text of another
                // node: (#eq? @a "x") against (#eq? @a @b).
                if (auto s = str(1))
                    pred.value = std::string(*s);
                else
                    pred.other_capture = cap(1);
            } else if (base == "match?") {
                pred.op = TextPredicate::Op::Match;
                pred.capture = cap(0);
                auto pattern = str(1);
                if (pred.capture == no_capture || !pattern)
                    return fail("Wrong arguments to #" + std::string(op), ErrorKind::Parse);
                // Compiled here, once per query, since the expression is tested for every
                // candidate match. A bad expression fails the whole configuration instead of
                // silently letting the pattern match more than it says.
                auto regex = Regex::compile(*pattern);
                if (!regex.has_value())
                    return fail("Invalid regex " + std::string(*pattern) + ": " + regex.error().message(),
                                ErrorKind::Parse);
                pred.regex = std::make_shared<Regex>(std::move(*regex));
            } else if (base == "any-of?" || base == "not-any-of?") {
                pred.op = TextPredicate::Op::AnyOf;
                pred.positive = base == "any-of?";
                pred.capture = cap(0);
                if (pred.capture == no_capture)
                    return fail("Wrong arguments to #" + std::string(op), ErrorKind::Parse);
                for (size_t k = 1; k < args.size(); ++k)
                    if (auto s = str(k))
                        pred.values.emplace_back(*s);
            } else {
                continue; // the library leaves predicates it does not know to the caller; they do not filter
            }
            info.predicates.push_back(std::move(pred));
        }
    }
    return infos;
}

// Builds a configuration or an error, and leaves no query behind when it fails. It must not call
// build_highlight_configs: that function holds a non-recursive lock around this one, which is why
// embedded languages are resolved only while highlighting.
Result<std::unique_ptr<HighlightConfig>> make_config(EditorLanguage language)
{
    const TSLanguage* grammar = grammar_for(language);
    if (!grammar)
        return fail("no grammar is built in for this language", ErrorKind::Unsupported);
    HighlightQueries texts = highlight_queries_for(language);
    if (texts.highlights.empty())
        return fail("no highlights query", ErrorKind::NotFound);

    auto config = std::make_unique<HighlightConfig>();
    config->language = language;
    config->name = std::string(language_name(language));
    config->grammar = grammar;

    // Injections, locals and highlights are joined in this order because pattern indices follow
    // source order; run_layer tells the groups apart by index alone. The newlines keep the last
    // line of one text from joining the first of the next.
    std::string source = texts.injections;
    if (!source.empty())
        source += '\n';
    size_t locals_offset = source.size();
    source += texts.locals;
    if (!texts.locals.empty())
        source += '\n';
    size_t highlights_offset = source.size();
    source += texts.highlights;

    uint32_t error_offset = 0;
    TSQueryError error = TSQueryErrorNone;
    config->query = ts_query_new(grammar, source.data(), static_cast<uint32_t>(source.size()), &error_offset, &error);
    if (!config->query)
        return fail(query_error_text(error, error_offset, source), ErrorKind::Parse);
    uint32_t pattern_count = ts_query_pattern_count(config->query);
    config->locals_pattern_index = 0;
    config->highlights_pattern_index = 0;
    for (uint32_t p = 0; p < pattern_count; ++p) {
        // Each bound ends up one past the last pattern that starts before the offset. With 300
        // bytes of injections plus the newline, locals_offset is 301; if patterns 0, 1 and 2 start
        // before it, locals_pattern_index becomes 3. With an empty injections text the offset is 0
        // and the index stays 0.
        uint32_t start = ts_query_start_byte_for_pattern(config->query, p);
        if (start < locals_offset)
            config->locals_pattern_index = p + 1;
        if (start < highlights_offset)
            config->highlights_pattern_index = p + 1;
    }
    auto patterns = read_patterns(config->query);
    if (!patterns.has_value()) {
        // The configuration does not free its query, so this path has to.
        ts_query_delete(config->query);
        return fail(patterns.error().message(), ErrorKind::Parse);
    }
    config->patterns = std::move(*patterns);

    // Combined injections run once per layer over the whole tree, in a query of their own.
    bool any_combined = false;
    // Only injection patterns count; the property has no effect in the other two groups.
    for (uint32_t p = 0; p < config->locals_pattern_index; ++p)
        any_combined = any_combined || config->patterns[p].combined;
    if (any_combined) {
        config->combined_query =
            ts_query_new(grammar, source.data(), static_cast<uint32_t>(source.size()), &error_offset, &error);
        for (uint32_t p = 0; p < pattern_count; ++p) {
            // Each pattern stays enabled in exactly one of the two queries, so a combined
            // injection is not also queued match by match in run_layer. Disabling a pattern cannot
            // be undone, hence the second compilation.
            bool combined = p < config->locals_pattern_index && config->patterns[p].combined;
            if (combined)
                ts_query_disable_pattern(config->query, p);
            else
                ts_query_disable_pattern(config->combined_query, p);
        }
    }

    uint32_t captures = ts_query_capture_count(config->query);
    // Starts with every capture colourless; names the loop does not recognise stay so, and the
    // enclosing highlight shows through them.
    config->capture_kind.assign(captures, no_kind);
    for (uint32_t c = 0; c < captures; ++c) {
        std::string_view name = capture_name(config->query, c);
        if (name == "injection.content")
            config->injection_content = c;
        else if (name == "injection.language")
            config->injection_language = c;
        else if (name == "local.scope")
            config->local_scope = c;
        else if (name == "local.definition")
            config->local_def = c;
        else if (name == "local.definition-value")
            config->local_def_value = c;
        else if (name == "local.reference")
            config->local_ref = c;
        // Separate from the chain above: the role of a capture and its colour are decided
        // independently.
        if (auto index = highlight_name_for_capture(name))
            config->capture_kind[c] = static_cast<uint8_t>(recognised_kinds[*index]);
        else if (name == "none")
            config->capture_kind[c] = explicit_none;
    }
    // Equal indices mean that no pattern starts in the locals part.
    config->has_locals = config->highlights_pattern_index > config->locals_pattern_index;
    return config;
}

// A language that failed is stored as well, so it is neither compiled nor logged again on every
// keystroke.
struct ConfigCache {
    std::mutex mutex;
    std::map<EditorLanguage, const HighlightConfig*> entries; // nullptr records a failure
};

ConfigCache& config_cache()
{
    static ConfigCache* cache = new ConfigCache; // lives for the whole run, as the configurations do
    return *cache;
}

} // namespace

const HighlightConfig* build_highlight_configs(EditorLanguage language)
{
    if (static_cast<int>(language) >= editor_language_count)
        return nullptr;
    ConfigCache& cache = config_cache();
    // Held during the whole build, so two threads asking for the same language cannot compile it
    // twice. The price is that a first build makes requests for other languages wait.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(language); it != cache.entries.end())
        return it->second;
    auto made = make_config(language);
    const HighlightConfig* config = nullptr;
    if (made.has_value())
        config = made->release(); // never freed: shared by every editor and thread for the rest of the run
    else
        log::warn(log_target, "tree-sitter highlights for {} failed: {}", language_name(language),
                  made.error().message());
    cache.entries.emplace(language, config);
    return config;
}

// Takes the info string of a fence or the like and uses its first word: "rust,ignore" becomes
// "rust" and "python title=x" becomes "python". Null means that the region keeps the colours of
// the layer around it.
const HighlightConfig* resolve_injection_language(std::string_view name)
{
    size_t cut = name.find_first_of(" \t\n\f\r,");
    if (cut != std::string_view::npos)
        name = name.substr(0, cut);
    EditorLanguage language = language_from_name(name);
    if (language == EditorLanguage::None)
        return nullptr;
    return build_highlight_configs(language);
}

// ---- The iteration ----------------------------------------------------------------------------------------------

namespace {

// One capture with a copy of its match (the cursor's arrays are only valid until its next call).
struct Capture {
    uint32_t match_id = 0;
    uint32_t pattern = 0;
    // The match's captures: inline for the usual few, so a capture costs no allocation.
    struct Captures {
        std::array<TSQueryCapture, 6> inline_items {};
        std::vector<TSQueryCapture> spilled;
        uint32_t count = 0;
        void assign(const TSQueryCapture* begin, const TSQueryCapture* end)
        {
            // `count` decides in begin() which storage is valid, so both branches must agree with
            // the test there. Six captures stay inline, seven go to the vector.
            count = static_cast<uint32_t>(end - begin);
            if (count <= inline_items.size()) {
                std::copy(begin, end, inline_items.begin());
                spilled.clear();
            } else {
                spilled.assign(begin, end);
            }
        }
        // The address is computed on every call and not stored, so a copied Capture points at its
        // own inline array.
        const TSQueryCapture* begin() const { return count <= inline_items.size() ? inline_items.data() : spilled.data(); }
        const TSQueryCapture* end() const { return begin() + count; }
        const TSQueryCapture& operator[](size_t i) const { return begin()[i]; }
    } captures;
    // Says which of the match's captures this one is: a match with three captures comes up once
    // for each, with a different index.
    uint32_t index = 0; // into captures
    TSNode node() const { return captures[index].node; }
    uint32_t capture_id() const { return captures[index].index; }
};

bool same_node(TSNode a, TSNode b)
{
    return ts_node_eq(a, b);
}

// Offsets are clamped to the text, and the end also to the start, so a node reaching past `source`
// gives a shorter or empty view instead of an exception. The view refers to `source`.
std::string_view node_text(std::string_view source, TSNode node)
{
    uint32_t start = std::min<uint32_t>(ts_node_start_byte(node), static_cast<uint32_t>(source.size()));
    uint32_t end = std::clamp<uint32_t>(ts_node_end_byte(node), start, static_cast<uint32_t>(source.size()));
    return source.substr(start, end - start);
}

// All predicates of a pattern must hold. A predicate whose capture is absent from the match does
// not filter: an optional capture that did not take part leaves `seen` false.
bool predicates_hold(const PatternInfo& info, std::span<const TSQueryCapture> captures, std::string_view source)
{
    for (const TextPredicate& pred : info.predicates) {
        bool any_node = false;
        bool all_nodes = true;
        bool seen = false;
        auto node_ok = [&](std::string_view text) -> bool {
            switch (pred.op) {
            // Comparing with `positive` folds the negated form in: for not-eq? the node passes
            // exactly when its text differs.
            case TextPredicate::Op::Eq: return (text == pred.value) == pred.positive;
            case TextPredicate::Op::Match: return pred.regex->search(text) == pred.positive;
            case TextPredicate::Op::AnyOf:
                return (std::ranges::find(pred.values, text) != pred.values.end()) == pred.positive;
            }
            return true;
        };
        // Compares the first node of each capture with the other. When one of them is missing
        // there is nothing to compare and the match stays.
        if (pred.op == TextPredicate::Op::Eq && pred.other_capture != no_capture) {
            std::optional<std::string_view> a, b;
            for (const auto& c : captures) {
                if (c.index == pred.capture && !a)
                    a = node_text(source, c.node);
                if (c.index == pred.other_capture && !b)
                    b = node_text(source, c.node);
            }
            if (a && b && ((*a == *b) != pred.positive))
                return false;
            continue;
        }
        for (const auto& c : captures) {
            if (c.index != pred.capture)
                continue;
            seen = true;
            bool ok = node_ok(node_text(source, c.node));
            any_node = any_node || ok;
            all_nodes = all_nodes && ok;
        }
        // A capture under a quantifier can hold several nodes. Normally each of them must pass;
        // the any- forms are content with one. For nodes "a" and "b", eq? "a" fails and any-eq?
        // "a" holds.
        if (seen && !(pred.any ? any_node : all_nodes))
            return false;
    }
    return true;
}

// Captures of one query over one node, predicates applied, with a one-capture look-ahead.
class CaptureStream {
public:
    // Keeps references to cursor, configuration and text, which must outlive the stream. The
    // cursor serves one stream at a time, since starting another query on it ends this one.
    CaptureStream(TSQueryCursor* cursor, const TSQuery* query, const HighlightConfig& config, TSNode root,
                  std::string_view source, std::optional<std::pair<uint32_t, uint32_t>> range)
        : m_cursor(cursor), m_config(config), m_source(source)
    {
        if (range)
            ts_query_cursor_set_byte_range(cursor, range->first, range->second);
        else
            ts_query_cursor_set_byte_range(cursor, 0, std::numeric_limits<uint32_t>::max());
        ts_query_cursor_exec(cursor, query, root);
    }

    // The pointer refers to the look-ahead slot: the following next() empties it. Null means that
    // the query is finished.
    const Capture* peek()
    {
        if (!m_peeked)
            m_peeked = fetch();
        return m_peeked ? &*m_peeked : nullptr;
    }

    std::optional<Capture> next()
    {
        if (m_peeked) {
            auto out = std::move(m_peeked);
            // A moved-from optional still counts as filled; without the reset the next peek()
            // would return the emptied capture.
            m_peeked.reset();
            return out;
        }
        return fetch();
    }

    // Drops what the cursor still has to deliver for this match. Captures already fetched,
    // including the one in the look-ahead slot, are not affected.
    void remove_match(uint32_t id) { ts_query_cursor_remove_match(m_cursor, id); }

private:
    std::optional<Capture> fetch()
    {
        TSQueryMatch match;
        uint32_t index = 0;
        while (ts_query_cursor_next_capture(m_cursor, &match, &index)) {
            std::span<const TSQueryCapture> caps(match.captures, match.capture_count);
            if (!predicates_hold(m_config.patterns[match.pattern_index], caps, m_source)) {
                // Without the removal the same rejected match would return with each of its
                // remaining captures and be tested again.
                ts_query_cursor_remove_match(m_cursor, match.id);
                continue;
            }
            Capture out;
            out.match_id = match.id;
            out.pattern = match.pattern_index;
            out.captures.assign(caps.data(), caps.data() + caps.size());
            out.index = index;
            return out;
        }
        return std::nullopt;
    }

    TSQueryCursor* m_cursor;
    const HighlightConfig& m_config;
    std::string_view m_source;
    std::optional<Capture> m_peeked;
};

// Marks where a highlight begins or ends. An end carries no kind, since it closes the most
// recently opened highlight. Events of a layer are stored in text order.
struct Event {
    uint64_t pos = 0;
    uint8_t kind = 0; // for starts
    bool start = false;
};

// One parsed language over part of the text: the root document or an embedded region. Copying is
// disabled because two owners would free the same tree.
struct Layer {
    const HighlightConfig* config = nullptr;
    TSTree* tree = nullptr; // owned unless borrowed
    bool owns_tree = true;
    std::vector<TSRange> ranges;
    // Zero for the root and one more per nesting step; spans() paints in this order.
    uint32_t depth = 0;
    std::vector<Event> events;
    ~Layer()
    {
        if (owns_tree && tree)
            ts_tree_delete(tree);
    }
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
};

// A name defined in a scope. Its colour is filled in after the defining node has been highlighted,
// so that later references can repeat it. The name is a view into the source text.
struct LocalDef {
    std::string_view name;
    uint32_t value_start = 0;
    uint32_t value_end = 0;
    std::optional<uint8_t> highlight;
};

// The default values describe the outermost scope: it ends at the largest offset, so it is not
// popped, and inherits from nothing.
struct LocalScope {
    uint32_t start = 0;
    uint32_t end = std::numeric_limits<uint32_t>::max();
    bool inherits = false;
    std::vector<LocalDef> defs;
};

// The included ranges of an injected layer: the content nodes without their children (unless included),
// intersected with the ranges of the layer they are in.
std::vector<TSRange> intersect_ranges(const std::vector<TSRange>& parent_ranges, std::span<const TSNode> nodes,
                                      bool include_children)
{
    // Example: for a node 10-50 with a named child 20-30 inside one unlimited parent range, the
    // gaps between excluded pieces are 10-20 and 30-50. If the parent ranges are 0-15 and 25-60
    // instead, the first gap is cut to 10-15 and the second stays 30-50. Empty pieces are dropped.
    std::vector<TSRange> result;
    if (parent_ranges.empty() || nodes.empty())
        return result;
    // The position in the parent ranges only moves forward, also from node to node, so both lists
    // must be in text order. In return the whole intersection is a single pass.
    size_t parent_index = 0;
    TSRange parent = parent_ranges[0];
    for (TSNode node : nodes) {
        // Ends where the node starts, so that the first gap begins there; `following` likewise
        // starts at the node's end and closes the last gap.
        TSRange preceding { { 0, 0 }, ts_node_start_point(node), 0, ts_node_start_byte(node) };
        TSRange following { ts_node_end_point(node),
                            { std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max() },
                            ts_node_end_byte(node), std::numeric_limits<uint32_t>::max() };
        std::vector<TSRange> excluded;
        if (!include_children) {
            // Named children belong to the outer language, and so do the delimiter tokens at either end. Tokens
            // inside are kept: the markdown block grammar makes single tokens of some punctuation in fenced code
            // ("=", ";"), which the fence's language needs to see.
            uint32_t n = ts_node_child_count(node);
            std::vector<TSNode> children(n);
            for (uint32_t i = 0; i < n; ++i)
                children[i] = ts_node_child(node, i);
            // Delimiters: runs of tokens that touch the node's start or end without a gap.
            uint32_t lead = 0;
            // For a quoted string at 10-15 with quote tokens 10-11 and 14-15, this loop takes the
            // first quote, since it starts at 10, and stops because the next token does not start
            // at 11. The loop below takes the closing quote, which leaves 11-14 as content.
            for (uint32_t at = ts_node_start_byte(node);
                 lead < n && !ts_node_is_named(children[lead]) && ts_node_start_byte(children[lead]) == at; ++lead)
                at = ts_node_end_byte(children[lead]);
            uint32_t trail = n;
            // A named child with zero width does not stop the walk, so a delimiter before it is
            // still found. `trail > lead` keeps a token from being counted on both sides.
            for (uint32_t at = ts_node_end_byte(node); trail > lead && ts_node_end_byte(children[trail - 1]) == at
                 && (!ts_node_is_named(children[trail - 1]) || ts_node_start_byte(children[trail - 1]) == at);
                 --trail)
                at = ts_node_start_byte(children[trail - 1]);
            for (uint32_t i = 0; i < n; ++i) {
                TSNode child = children[i];
                bool delimiter = i < lead || i >= trail;
                if (!ts_node_is_named(child) && !delimiter)
                    continue;
                excluded.push_back({ ts_node_start_point(child), ts_node_end_point(child), ts_node_start_byte(child),
                                     ts_node_end_byte(child) });
            }
        }
        excluded.push_back(following);
        for (const TSRange& ex : excluded) {
            TSRange range { preceding.end_point, ex.start_point, preceding.end_byte, ex.start_byte };
            preceding = ex;
            if (range.end_byte < preceding.start_byte)
                continue;
            while (parent.start_byte <= range.end_byte) {
                if (parent.end_byte > range.start_byte) {
                    if (range.start_byte < parent.start_byte) {
                        range.start_byte = parent.start_byte;
                        range.start_point = parent.start_point;
                    }
                    // The parent range ends inside the gap: emit the part it covers, then go on
                    // with the rest of the gap in the next parent range.
                    if (parent.end_byte < range.end_byte) {
                        if (range.start_byte < parent.end_byte)
                            result.push_back({ range.start_point, parent.end_point, range.start_byte, parent.end_byte });
                        range.start_byte = parent.end_byte;
                        range.start_point = parent.end_point;
                    } else {
                        if (range.start_byte < range.end_byte)
                            result.push_back(range);
                        // The gap is used up, but this parent range may also cover the next one,
                        // so it is not advanced.
                        break;
                    }
                }
                if (++parent_index < parent_ranges.size())
                    parent = parent_ranges[parent_index];
                else
                    return result;
            }
        }
    }
    return result;
}

// The calling thread's engine: a parser and cursors reused by every call on the thread.
struct Engine {
    TSParser* parser = ts_parser_new();
    std::vector<TSQueryCursor*> cursors;
    size_t cursors_in_use = 0;
    Engine() = default;
    ~Engine()
    {
        for (auto* c : cursors)
            ts_query_cursor_delete(c);
        ts_parser_delete(parser);
    }
    // Cursors form a stack: the first cursors_in_use of them are taken. Leases must therefore end
    // in reverse order of their start, which the scopes of CursorLease objects ensure.
    TSQueryCursor* acquire()
    {
        if (cursors_in_use == cursors.size()) {
            cursors.push_back(ts_query_cursor_new());
            // Matches in progress held at once; a bound keeps a pathological query from growing without limit.
            ts_query_cursor_set_match_limit(cursors.back(), 256);
        }
        return cursors[cursors_in_use++];
    }
    void release() { --cursors_in_use; }
};

Engine& thread_engine()
{
    thread_local Engine engine;
    return engine;
}

// Returns the cursor on every way out of a scope, including early returns.
struct CursorLease {
    Engine& engine;
    TSQueryCursor* cursor;
    explicit CursorLease(Engine& e) : engine(e), cursor(e.acquire()) {}
    ~CursorLease() { engine.release(); }
};

// Collects the content nodes of all matches of one combined pattern until they can be parsed
// together.
struct PendingInjection {
    const HighlightConfig* config;
    std::vector<TSNode> nodes;
    bool include_children = false;
};

// Sources of the language name, from weakest to strongest: the text of the captured node, or else
// the name fixed by the pattern; then the layer's own language when injection.self is set; then
// the parent's. A captured name thus beats a fixed one, as with the language word of a code fence.
// `content` stays empty when the match has no content capture.
std::optional<std::string_view> injection_language_for(const HighlightConfig& config, const HighlightConfig* parent,
                                                        const Capture& match, std::string_view source,
                                                        std::optional<TSNode>& content, bool& include_children)
{
    std::optional<std::string_view> language;
    for (const auto& c : match.captures) {
        if (c.index == config.injection_language)
            language = node_text(source, c.node);
        else if (c.index == config.injection_content)
            content = c.node;
    }
    const PatternInfo& info = config.patterns[match.pattern];
    if (!language && info.injection_language)
        language = *info.injection_language;
    if (info.injection_self)
        language = config.name;
    if (info.injection_parent && parent)
        language = parent->name;
    include_children = info.include_children;
    return language;
}

// One highlighting pass. Call add_root first, then run_layers, then spans. The source and the root
// tree must stay alive until the spans are made, since nodes and names refer to them.
class Run {
public:
    Run(std::string_view source, Engine& engine) : m_source(source), m_engine(engine) {}

    // Parses a new layer over `ranges` and queues it; false when the parser refuses.
    void add_layer(const HighlightConfig* config, std::vector<TSRange> ranges, uint32_t depth)
    {
        // An empty range list has to be refused: to tree-sitter it means the entire document, so
        // the embedded language would be parsed over everything. The layer limit bounds texts that
        // embed languages in each other again and again.
        if (ranges.empty() || m_layers.size() >= max_layers)
            return;
        if (!ts_parser_set_language(m_engine.parser, config->grammar))
            return;
        if (!ts_parser_set_included_ranges(m_engine.parser, ranges.data(), static_cast<uint32_t>(ranges.size())))
            return;
        // The full text is passed and the included ranges restrict it, so node offsets of each
        // layer are already offsets in the document and need no translation.
        TSTree* tree = ts_parser_parse_string(m_engine.parser, nullptr, m_source.data(),
                                              static_cast<uint32_t>(m_source.size()));
        // The parser is shared by later calls on this thread; leftover ranges would limit their
        // parse to this region.
        ts_parser_set_included_ranges(m_engine.parser, nullptr, 0);
        if (!tree)
            return;
        auto layer = std::make_unique<Layer>();
        layer->config = config;
        layer->tree = tree;
        layer->ranges = std::move(ranges);
        layer->depth = depth;
        m_layers.push_back(std::move(layer));
    }

    // Must add the first layer, because run_layers gives index 0 the byte range. The tree stays
    // the caller's: owns_tree is false, so the destructor leaves it alone, and the cast only
    // serves the common member type.
    void add_root(const HighlightConfig* config, const TSTree* tree, std::optional<std::pair<uint32_t, uint32_t>> range)
    {
        auto layer = std::make_unique<Layer>();
        layer->config = config;
        layer->tree = const_cast<TSTree*>(tree);
        layer->owns_tree = false;
        layer->ranges = { TSRange { { 0, 0 },
                                    { std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max() },
                                    0,
                                    std::numeric_limits<uint32_t>::max() } };
        m_layers.push_back(std::move(layer));
        m_root_range = range;
    }

    void run_layers(const HighlightConfig* parent_of_root)
    {
        // Layers are appended while earlier ones run; index-based so the vector may grow.
        for (size_t i = 0; i < m_layers.size(); ++i)
            run_layer(*m_layers[i], i == 0 ? parent_of_root : nullptr, i == 0 ? m_root_range : std::nullopt);
    }

    // Flattens the layers into spans: each layer's own nested highlights give its innermost colour per byte, and a
    // deeper (injected) layer paints over the layers it sits in wherever it has a highlight of its own.
    std::vector<HighlightSpan> spans(uint64_t clip_start, uint64_t clip_end)
    {
        constexpr uint8_t unpainted = 0xFD;
        // One byte of colour per byte of the clipped range. The initial value differs from
        // no_kind, although neither yields a span. Callers ensure clip_start <= clip_end.
        std::vector<uint8_t> paint(clip_end - clip_start, unpainted);
        std::vector<size_t> order(m_layers.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Outer layers first, so that inner ones overwrite them. Being stable, the sort keeps
        // layers of equal depth in the order they were found.
        std::ranges::stable_sort(order, {}, [&](size_t i) { return m_layers[i]->depth; });
        std::vector<uint8_t> stack;
        for (size_t index : order) {
            stack.clear();
            uint64_t byte_offset = 0;
            for (const Event& e : m_layers[index]->events) {
                // The stretch between two events has the colour on top of the stack. Start 0 A,
                // start 4 B, end 6, end 10 paints A on 0-4, B on 4-6 and A again on 6-10. With an
                // empty stack the bytes keep what an outer layer painted.
                if (e.pos > byte_offset) {
                    uint64_t s = std::max(byte_offset, clip_start);
                    uint64_t end = std::min<uint64_t>(e.pos, clip_end);
                    if (!stack.empty() && s < end)
                        std::fill(paint.begin() + static_cast<ptrdiff_t>(s - clip_start),
                                  paint.begin() + static_cast<ptrdiff_t>(end - clip_start), stack.back());
                    byte_offset = e.pos;
                }
                if (e.start)
                    stack.push_back(e.kind);
                else if (!stack.empty())
                    stack.pop_back();
            }
        }
        std::vector<HighlightSpan> out;
        out.reserve(paint.size() / 8 + 16);
        uint64_t i = 0;
        while (i < paint.size()) {
            uint8_t kind = paint[i];
            uint64_t j = i + 1;
            while (j < paint.size() && paint[j] == kind)
                ++j;
            // Leaves out unpainted bytes and those painted with no_kind, which has already done
            // its work by covering the outer colour.
            if (kind < 10)
                out.push_back({ clip_start + i, clip_start + j, static_cast<SyntaxKind>(kind) });
            i = j;
        }
        return out;
    }

private:
    static constexpr size_t max_layers = 100'000;

    // Turns the captures of one layer into events. Captures arrive by start position, and those on
    // the same node arrive one after another; much of the loop gathers such a group and settles on
    // a single colour for the node. Layers found on the way are appended to m_layers and run
    // later.
    void run_layer(Layer& layer, const HighlightConfig* parent, std::optional<std::pair<uint32_t, uint32_t>> range)
    {
        const HighlightConfig& config = *layer.config;
        TSNode root = ts_tree_root_node(layer.tree);

        if (config.combined_query)
            run_combined_injections(layer, root);

        CursorLease lease(m_engine);
        CaptureStream stream(lease.cursor, config.query, config, root, m_source, range);
        // End offsets of the open highlights, innermost last. Nodes of a tree nest, so the top one
        // is the first to end.
        std::vector<uint32_t> end_stack;
        std::vector<LocalScope> scopes { LocalScope {} };
        auto& events = layer.events;
        // About one highlight start and end per eight bytes of source code.
        uint32_t extent = range ? range->second - range->first : ts_node_end_byte(root) - ts_node_start_byte(root);
        events.reserve(extent / 4 + 16);

        while (true) {
            const Capture* peeked = stream.peek();
            if (!peeked) {
                // Close what is still open, innermost first, since no later capture will do it.
                while (!end_stack.empty()) {
                    events.push_back({ end_stack.back(), 0, false });
                    end_stack.pop_back();
                }
                break;
            }
            uint32_t start = ts_node_start_byte(peeked->node());
            uint32_t end = ts_node_end_byte(peeked->node());
            // Highlights that end before this node starts end first.
            if (!end_stack.empty() && end_stack.back() <= start) {
                events.push_back({ end_stack.back(), 0, false });
                end_stack.pop_back();
                // Look at the same capture again, because several highlights may end before it. An
                // end equal to the start is closed too, so neighbours do not nest.
                continue;
            }
            Capture capture = *stream.next();

            if (capture.pattern < config.locals_pattern_index) {
                std::optional<TSNode> content;
                bool include_children = false;
                auto language =
                    injection_language_for(config, parent, capture, m_source, content, include_children);
                // The match has been read as a whole; without this its other captures would queue
                // the same region again.
                stream.remove_match(capture.match_id);
                if (language && content) {
                    if (const HighlightConfig* injected = resolve_injection_language(*language)) {
                        TSNode nodes[] = { *content };
                        auto ranges = intersect_ranges(layer.ranges, nodes, include_children);
                        add_layer(injected, std::move(ranges), layer.depth + 1);
                    }
                }
                // Injection captures bring no colour of their own, so local and highlight handling
                // is skipped.
                continue;
            }

            // Leave the scopes that end before this node. The comparison is strict, so a scope is
            // still open for a node starting exactly at its end.
            while (!scopes.empty() && start > scopes.back().end)
                scopes.pop_back();
            if (scopes.empty())
                scopes.push_back(LocalScope {});

            std::optional<uint8_t> reference_highlight;
            LocalDef* definition = nullptr;
            bool handled_as_local = false;
            // Handles the local captures of this node, then reaches its highlight capture if there
            // is one. Local patterns have the lower indices, so for the same node they come first.
            while (capture.pattern < config.highlights_pattern_index) {
                handled_as_local = true;
                uint32_t id = capture.capture_id();
                if (id == config.local_scope) {
                    definition = nullptr;
                    LocalScope scope;
                    scope.start = ts_node_start_byte(capture.node());
                    scope.end = ts_node_end_byte(capture.node());
                    scope.inherits = config.patterns[capture.pattern].scope_inherits;
                    scopes.push_back(std::move(scope));
                } else if (id == config.local_def) {
                    // A node that defines a name is not a reference to an older one, so a colour
                    // found for it before is dropped.
                    reference_highlight.reset();
                    LocalDef def;
                    def.name = node_text(m_source, capture.node());
                    for (const auto& c : capture.captures)
                        if (c.index == config.local_def_value) {
                            def.value_start = ts_node_start_byte(c.node);
                            def.value_end = ts_node_end_byte(c.node);
                        }
                    // The pointer taken next stays valid until the colour is stored: another
                    // definition on this node replaces it, and a new scope clears it.
                    scopes.back().defs.push_back(def);
                    definition = &scopes.back().defs.back();
                } else if (id == config.local_ref && !definition) {
                    std::string_view name = node_text(m_source, capture.node());
                    uint32_t ref_start = ts_node_start_byte(capture.node());
                    // Searches from the innermost scope outwards and from the latest definition
                    // back, so a redefinition hides the earlier one.
                    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
                        bool found = false;
                        for (auto def = scope->defs.rbegin(); def != scope->defs.rend(); ++def)
                            if (def->name == name && ref_start >= def->value_end) {
                                reference_highlight = def->highlight;
                                found = true;
                                break;
                            }
                        // A found definition ends the search even when it has no colour.
                        if (found || !scope->inherits)
                            break;
                    }
                }
                // Further local captures of the same node.
                const Capture* next = stream.peek();
                if (next && same_node(next->node(), capture.node())) {
                    capture = *stream.next();
                    continue;
                }
                break;
            }
            // The node had only local captures, so there is no highlight pattern to apply.
            if (handled_as_local && capture.pattern < config.highlights_pattern_index)
                continue;

            // A local variable skips the patterns that are disabled for locals.
            bool is_local = definition != nullptr || reference_highlight.has_value();
            // Patterns marked `#is-not? local`, such as one for builtin names, must not colour a
            // variable that happens to share the name. The loop looks for the next capture of the
            // same node without that mark; if none follows, the node gets no highlight.
            if (is_local && config.patterns[capture.pattern].non_local) {
                stream.remove_match(capture.match_id);
                bool found = false;
                while (const Capture* next = stream.peek()) {
                    if (!same_node(next->node(), capture.node()))
                        break;
                    capture = *stream.next();
                    if (!config.patterns[capture.pattern].non_local) {
                        found = true;
                        break;
                    }
                    stream.remove_match(capture.match_id);
                }
                if (!found)
                    continue;
            }

            // For one node the last matching pattern wins, as in the highlight library since the grammars' query
            // files were reordered for it (general patterns such as `(identifier) @variable` come first, and the
            // json and rust additions at the end must override the grammar's own captures).
            while (const Capture* next = stream.peek()) {
                if (!same_node(next->node(), capture.node()))
                    break;
                Capture following = *stream.next();
                if (is_local && config.patterns[following.pattern].non_local)
                    continue;
                // The superseded match is removed completely, so it does not colour later nodes
                // either.
                stream.remove_match(capture.match_id);
                capture = std::move(following);
            }

            uint8_t current = capture.capture_id() < config.capture_kind.size() ? config.capture_kind[capture.capture_id()]
                                                                               : no_kind;
            // Three outcomes: no recognised name opens no highlight, so the enclosing colour
            // stays; "@none" opens one with no_kind, which hides that colour; anything else opens
            // its own.
            std::optional<uint8_t> current_highlight = current == no_kind ? std::nullopt
                : current == explicit_none                                ? std::optional(no_kind)
                                                                          : std::optional(current);
            // Stored for later references, which then look like their definition.
            if (definition)
                definition->highlight = current_highlight;
            // The colour of the definition beats that of the reference's own pattern, so a
            // parameter keeps its colour wherever it is used.
            std::optional<uint8_t> chosen = reference_highlight ? reference_highlight : current_highlight;
            if (chosen) {
                // Both pushes belong together: spans() pops one highlight for every end event.
                end_stack.push_back(end);
                events.push_back({ start, *chosen, true });
            }
        }
    }

    // Parses all regions of a combined pattern as one document in one layer. Pieces at 0-10 and
    // 30-50 then share parser state, so a construct opened in the first can be closed in the
    // second.
    void run_combined_injections(Layer& layer, TSNode root)
    {
        const HighlightConfig& config = *layer.config;
        std::map<uint32_t, PendingInjection> by_pattern;
        std::map<uint32_t, std::optional<std::string>> languages;
        CursorLease lease(m_engine);
        // The root range is deliberately not used: the embedded document has to be complete to
        // parse correctly.
        ts_query_cursor_set_byte_range(lease.cursor, 0, std::numeric_limits<uint32_t>::max());
        ts_query_cursor_exec(lease.cursor, config.combined_query, root);
        TSQueryMatch match;
        while (ts_query_cursor_next_match(lease.cursor, &match)) {
            std::span<const TSQueryCapture> caps(match.captures, match.capture_count);
            if (!predicates_hold(config.patterns[match.pattern_index], caps, m_source))
                continue;
            Capture c;
            c.pattern = match.pattern_index;
            c.captures.assign(caps.data(), caps.data() + caps.size());
            std::optional<TSNode> content;
            bool include_children = false;
            auto language = injection_language_for(config, nullptr, c, m_source, content, include_children);
            auto& slot = languages[match.pattern_index];
            // The first match that names a language decides for the whole pattern, because one
            // layer can only have one. The name is copied, so the slot does not depend on the
            // view.
            if (language && !slot)
                slot = std::string(*language);
            auto& pending = by_pattern[match.pattern_index];
            pending.include_children = include_children;
            for (const auto& cap : caps)
                if (cap.index == config.injection_content)
                    pending.nodes.push_back(cap.node);
        }
        for (auto& [pattern, pending] : by_pattern) {
            const auto& language = languages[pattern];
            if (!language || pending.nodes.empty())
                continue;
            if (const HighlightConfig* injected = resolve_injection_language(*language)) {
                auto ranges = intersect_ranges(layer.ranges, pending.nodes, pending.include_children);
                add_layer(injected, std::move(ranges), layer.depth + 1);
            }
        }
    }

    std::string_view m_source;
    Engine& m_engine;
    std::vector<std::unique_ptr<Layer>> m_layers;
    std::optional<std::pair<uint32_t, uint32_t>> m_root_range;
};

// Texts at or above 4 GiB do not fit tree-sitter's offsets.
bool fits(std::string_view text)
{
    return text.size() < std::numeric_limits<uint32_t>::max();
}

} // namespace

// Parses the text itself and highlights all of it. Empty text, text too long for 32-bit offsets
// and parser failures give an empty list.
std::vector<HighlightSpan> run_highlighter(const HighlightConfig& config, std::string_view text)
{
    if (text.empty() || !fits(text))
        return {};
    Engine& engine = thread_engine();
    if (!ts_parser_set_language(engine.parser, config.grammar))
        return {};
    TSTree* tree = ts_parser_parse_string(engine.parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    if (!tree)
        return {};
    Run run(text, engine);
    run.add_root(&config, tree, std::nullopt);
    run.run_layers(nullptr);
    auto out = run.spans(0, text.size());
    // Only after the spans are made: the root layer refers to this tree without owning it.
    ts_tree_delete(tree);
    return out;
}

// Highlights part of a text from a tree the caller already has. The tree must belong to exactly
// this text, as its offsets are used to read it. The result is clipped to [start, end), even where
// a node reaches beyond it.
std::vector<HighlightSpan> run_highlighter_in_range(const HighlightConfig& config, const TSTree& tree,
                                                    std::string_view text, uint64_t start, uint64_t end)
{
    end = std::min<uint64_t>(end, text.size());
    if (start >= end || !fits(text))
        return {};
    Engine& engine = thread_engine();
    Run run(text, engine);
    // A request for the whole text needs no limit on the cursor.
    bool whole = start == 0 && end == text.size();
    run.add_root(&config, &tree,
                 whole ? std::nullopt
                       : std::optional(std::pair(static_cast<uint32_t>(start), static_cast<uint32_t>(end))));
    run.run_layers(nullptr);
    return run.spans(start, end);
}

// Widens a changed range to what must be highlighted again. With locals or combined injections a
// change can affect distant places, so the answer is the whole text; without injection patterns
// the range stays as it is.
std::pair<uint64_t, uint64_t> highlight_region_for(const HighlightConfig& config, const TSTree& tree,
                                                   std::string_view text, uint64_t start, uint64_t end)
{
    if (config.has_locals || config.combined_query)
        return { 0, text.size() };
    if (config.locals_pattern_index == 0)
        return { start, end };
    // Injected regions are parsed whole, so a change inside one re-highlights all of it.
    Engine& engine = thread_engine();
    CursorLease lease(engine);
    // Widening can touch another injection, so the search repeats until nothing grows, at most
    // four times. A change at 120-125 inside an embedded region 100-300 grows to 100-300, and the
    // next round confirms it.
    for (int round = 0; round < 4; ++round) {
        uint64_t new_start = start;
        uint64_t new_end = end;
        ts_query_cursor_set_byte_range(lease.cursor, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
        ts_query_cursor_exec(lease.cursor, config.query, ts_tree_root_node(&tree));
        TSQueryMatch match;
        while (ts_query_cursor_next_match(lease.cursor, &match)) {
            // Only injection patterns widen the range. Their predicates are not tested here, so
            // the region can come out larger than needed.
            if (match.pattern_index >= config.locals_pattern_index)
                continue;
            for (uint32_t i = 0; i < match.capture_count; ++i) {
                TSNode node = match.captures[i].node;
                new_start = std::min<uint64_t>(new_start, ts_node_start_byte(node));
                new_end = std::max<uint64_t>(new_end, ts_node_end_byte(node));
            }
        }
        if (new_start == start && new_end == end)
            break;
        start = new_start;
        end = std::min<uint64_t>(new_end, text.size());
    }
    return { start, end };
}

std::vector<HighlightSpan> highlight_text(const SyntaxHighlighter& highlighter, std::string_view text)
{
    // The first call for a language compiles its queries; later ones only look it up. A language
    // without a configuration gives no spans.
    const HighlightConfig* config = build_highlight_configs(highlighter.language());
    if (!config)
        return {};
    return run_highlighter(*config, text);
}

std::vector<HighlightSpan> SyntaxHighlighter::highlight(std::string_view text) const
{
    return highlight_text(*this, text);
}

void splice_spans(std::vector<HighlightSpan>& spans, uint64_t start, uint64_t end, std::vector<HighlightSpan> fresh)
{
    std::vector<SpanPatch> patches;
    patches.push_back({ start, end, std::move(fresh) });
    splice_spans(spans, std::move(patches));
}

// Replaces the parts covered by the patches and keeps the rest. Spans and patches must both be in
// text order, as each list is walked once. With an old span A 0-10 and a patch 4-6 holding B, the
// result is A 0-4, B 4-6, A 6-10; an empty patch simply leaves the gap.
void splice_spans(std::vector<HighlightSpan>& spans, std::vector<SpanPatch> patches)
{
    size_t fresh_count = 0;
    for (const auto& patch : patches)
        fresh_count += patch.fresh.size();
    std::vector<HighlightSpan> out;
    out.reserve(spans.size() + fresh_count);
    auto push = [&](HighlightSpan s) {
        // Drops pieces that clipping has emptied or turned around: an old span 4-5 inside a patch
        // ending at 6 becomes 6-5.
        if (s.start >= s.end)
            return;
        // Joins touching spans of one kind, so repeated patches do not split the list ever finer.
        if (!out.empty() && out.back().end == s.start && out.back().kind == s.kind)
            out.back().end = s.end;
        else
            out.push_back(s);
    };
    size_t i = 0;
    // The old spans' parts inside [from, to); a span running on past `to` stays for the next call.
    auto keep = [&](uint64_t from, uint64_t to) {
        for (; i < spans.size() && spans[i].start < to; ++i) {
            push({ std::max(spans[i].start, from), std::min(spans[i].end, to), spans[i].kind });
            // `i` is not advanced, so that the part of this span after the patch can still be
            // added.
            if (spans[i].end > to)
                break;
        }
    };
    uint64_t done = 0;
    for (const auto& patch : patches) {
        keep(done, patch.start);
        // Fresh spans may reach past their patch; cutting them keeps them from overlapping the old
        // ones beside it.
        for (const auto& s : patch.fresh)
            push({ std::max(s.start, patch.start), std::min(s.end, patch.end), s.kind });
        done = std::max(done, patch.end);
    }
    keep(done, std::numeric_limits<uint64_t>::max());
    spans = std::move(out);
}

// Moves spans after the text [start, old_end) became [start, new_end), so old colours stay in
// place until fresh ones arrive. For start 5, old_end 8 and new_end 10, a span 0-12 splits into
// 0-5 and 10-14, a span 6-7 disappears, and the new text 5-10 has no colour yet.
void shift_spans(std::vector<HighlightSpan>& spans, uint64_t start, uint64_t old_end, uint64_t new_end)
{
    std::vector<HighlightSpan> out;
    out.reserve(spans.size());
    for (const auto& s : spans) {
        if (s.end <= start) {
            out.push_back(s);
            continue;
        }
        if (s.start < start)
            out.push_back({ s.start, start, s.kind });
        if (s.end > old_end) {
            uint64_t from = std::max(s.start, old_end);
            // Subtracting first is exact: `from` and s.end are at least old_end, so the unsigned
            // values do not wrap even when text was removed.
            out.push_back({ from - old_end + new_end, s.end - old_end + new_end, s.kind });
        }
    }
    spans = std::move(out);
}

} // namespace vh::app
