/*
 * Works out the leading whitespace a row should have from the syntax tree, per-language line
 * patterns and the lines above it. Each language gets a configuration, built on first request and
 * kept for the run, that joins a tree-sitter query with regular expressions. suggest_indent turns
 * the query's captures into ranges whose content sits one unit deeper and into named constructs
 * such as an if, then matches the patterns against the rows from the previous non-blank one. It
 * weighs these signals in a fixed order and returns a basis row's whitespace, sometimes one unit
 * deeper or shallower.
 */
#include "app/syntax/indent.h"

#include "app/syntax/grammars.h"
#include "app/syntax/regex.h"
#include "base/log.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vh::app {
namespace {

constexpr std::string_view indenter_log_target = "vornhale::screens::app::sftp::indent";

// The range runs from the start of the node holding the pair to the start of the closing bracket,
// so a closer that opens its line is already outside and returns to the opener's level. For the
// rows "f {", "    x", "}" the range is 0:2 to 2:0.
constexpr std::string_view pairs_all = R"q(
(_ "[" "]" @end) @indent
(_ "{" "}" @end) @indent
(_ "(" ")" @end) @indent
)q";

// tree-sitter's C API hands predicates such as #match? back without applying them, so
// suggest_indent tests the first two bytes of a comment itself. A change to that pattern has to be
// made there too.
constexpr std::string_view c_query = R"q(
[(field_expression) (assignment_expression) (init_declarator) (if_statement) (for_statement) (while_statement)
 (do_statement) (else_clause)] @indent
(_ "{" "}" @end) @indent
(_ "(" ")" @end) @indent
((comment) @indent (#match? @indent "^/\\*"))
(if_statement) @start.if
(for_statement) @start.for
(while_statement) @start.while
(do_statement) @start.do
(switch_statement) @start.switch
(else_clause) @start.else
)q";

// The first pattern opens a range at the end of an access specifier and closes it at the brace.
// The second captures a later specifier as @outdent, which cuts that range short, so "private:"
// lines up with the "public:" above it instead of with the members.
constexpr std::string_view cpp_extra = R"q(
(field_declaration_list (access_specifier) @start "}" @end) @indent
(field_declaration_list (access_specifier) (access_specifier) @outdent)
)q";

// The last pattern covers what lies between the two tags: @start moves the range to the end of the
// opening tag and @end to the start of the closing one. While the closing tag has not been typed,
// the range runs to the end of the element.
constexpr std::string_view javascript_query = R"q(
[(call_expression) (assignment_expression) (member_expression) (lexical_declaration) (variable_declaration)
 (if_statement) (for_statement)] @indent
(_ "[" "]" @end) @indent
(_ "<" ">" @end) @indent
(_ "{" "}" @end) @indent
(_ "(" ")" @end) @indent
(jsx_opening_element ">" @end) @indent
(jsx_element (jsx_opening_element) @start (jsx_closing_element)? @end) @indent
)q";

// The capture names are a contract with suggest_indent: @indent gives a range, @start moves its
// start to the end of that node, @end moves its end to the start of that node, and @outdent cuts
// the innermost range around it. A suffix as in @start.if records a construct, and it must equal a
// name listed in the outdent rules of make_indent_config to have an effect. A query without
// @indent is refused there.
std::string indent_query_text(EditorLanguage language)
{
    using L = EditorLanguage;
    switch (language) {
    case L::CSharp:
    case L::Java:
    case L::Php:
    case L::Swift:
    case L::Zig: return std::string(pairs_all);
    case L::Bash:
        return std::string(pairs_all) + R"q(
(function_definition) @start.function
(if_statement) @start.if
(elif_clause) @start.elif
(else_clause) @start.else
(for_statement) @start.for
(while_statement) @start.while
(case_statement) @start.case
(case_item) @start.case_item
)q";
    case L::C: return std::string(c_query);
    case L::Cpp: return std::string(c_query) + std::string(cpp_extra);
    case L::Css: return R"q((_ "{" "}" @end) @indent)q";
    case L::Elixir:
        return R"q(
[(anonymous_function) (do_block) (stab_clause) (map) (list) (tuple)] @indent
["end" "else" "rescue" "catch" "after" "]" "}"] @outdent
)q";
    case L::Go:
        return "[(assignment_statement) (call_expression) (selector_expression)] @indent\n" + std::string(pairs_all);
    case L::Html:
        return R"q(
[(element) (script_element) (style_element)] @indent
(end_tag) @outdent
)q";
    case L::Javascript:
    case L::Jsx:
    case L::Tsx: return std::string(javascript_query);
    case L::Json:
        return R"q(
(array "]" @end) @indent
(object "}" @end) @indent
)q";
    case L::Lua:
        // These nodes run through their closing keyword, so the keyword is captured as @outdent
        // and pulls the end of the range back to its own start. An "else" thus closes the range
        // opened by "if" and gets the whitespace of the "if" row.
        return R"q(
[(function_definition) (function_declaration) (if_statement) (for_statement) (repeat_statement) (while_statement)
 (table_constructor) (do_statement)] @indent
["end" "until" "else" "elseif" "}"] @outdent
)q";
    case L::Make:
        return R"q(
[(define_directive) (rule)] @indent
"endef" @outdent
)q";
    case L::Markdown:
        return R"q(
(list (list_item) @indent)
(list_item) @start.list_item
)q";
    case L::Python:
        return std::string(pairs_all) + R"q(
(function_definition) @start.def
(class_definition) @start.class
(if_statement) @start.if
(for_statement) @start.for
(while_statement) @start.while
(with_statement) @start.with
(match_statement) @start.match
(try_statement) @start.try
(elif_clause) @start.elif
(else_clause) @start.else
(except_clause) @start.except
(finally_clause) @start.finally
(case_clause) @start.case
)q";
    case L::Ruby:
        return R"q(
[(argument_list) (array) (begin) (block) (do_block) (call) (class) (case) (if) (hash) (method) (module)
 (singleton_class) (singleton_method)] @indent
["}" "]" "end" "when" "else" "elsif" "rescue" "ensure"] @outdent
)q";
    case L::Rust:
        return R"q(
((where_clause) @indent . (_) @end)
[(field_expression) (call_expression) (assignment_expression) (let_declaration) (let_chain) (await_expression)]
 @indent
(_ "[" "]" @end) @indent
(_ "<" ">" @end) @indent
(_ "{" "}" @end) @indent
(_ "(" ")" @end) @indent
)q";
    case L::Toml:
        return R"q(
[(array) (inline_table)] @indent
["]" "}"] @outdent
)q";
    case L::Typescript:
        return R"q(
[(call_expression) (assignment_expression) (member_expression) (lexical_declaration) (variable_declaration)] @indent
(_ "[" "]" @end) @indent
(_ "<" ">" @end) @indent
(_ "{" "}" @end) @indent
(_ "(" ")" @end) @indent
)q";
    case L::Xml:
        return R"q(
(element) @indent
(ETag) @outdent
)q";
    case L::Yaml:
        return R"q(
[(block_mapping_pair) (block_sequence_item)] @indent
(_ "{" "}" @end) @indent
(_ "[" "]" @end) @indent
)q";
    // An empty text means no query: apart from None, these languages get their indentation from
    // the bracket rule and the previous non-blank row.
    case L::Cmake:
    case L::Diff:
    case L::Ini:
    case L::MarkdownInline:
    case L::Nix:
    case L::Powershell:
    case L::Sql:
    case L::None: return {};
    }
    return {};
}

// Lines a row up with an earlier construct: when the pattern matches the row, the nearest
// construct named in valid_after gives the whitespace. A rule whose pattern did not compile is
// skipped.
struct OutdentRule {
    std::optional<Regex> pattern;
    std::vector<std::string> valid_after;
};

// One indentation step. With tab set the step is a single tab character and spaces is ignored.
struct Unit {
    bool tab = false;
    uint32_t spaces = 4;
};

// The maximum value marks a capture the query does not use; no real capture id equals it, so the
// comparisons in suggest_indent need no extra test.
struct IndentConfig {
    TSQuery* query = nullptr; // never freed: kept for the whole run
    uint32_t indent = std::numeric_limits<uint32_t>::max();
    uint32_t start = std::numeric_limits<uint32_t>::max();
    uint32_t end = std::numeric_limits<uint32_t>::max();
    uint32_t outdent = std::numeric_limits<uint32_t>::max();
    // Capture id to construct name, with the "start." prefix removed.
    std::map<uint32_t, std::string> constructs;
    // Matched on the line directly above the row (one unit deeper) and, for decrease, on the row
    // itself (one unit shallower).
    std::optional<Regex> increase;
    std::optional<Regex> decrease;
    std::vector<OutdentRule> outdent_rules;
    // True takes the nearest non-blank row above as the basis. False takes the row directly above
    // even when it is blank, so an empty line can end a block.
    bool last_non_blank = true;
    Unit default_unit;
};

// A pattern that does not compile gives nullopt, which switches that one rule off and leaves the
// rest of the configuration working.
std::optional<Regex> regex_of(std::string_view pattern)
{
    auto r = Regex::compile(pattern);
    if (!r.has_value())
        return std::nullopt;
    return std::move(*r);
}

void add_rule(IndentConfig& c, std::string_view pattern, std::initializer_list<std::string_view> after)
{
    OutdentRule rule;
    rule.pattern = regex_of(pattern);
    for (auto a : after)
        rule.valid_after.emplace_back(a);
    c.outdent_rules.push_back(std::move(rule));
}

// Never returns null: if the grammar is absent or the query is empty or fails, the configuration
// comes back without a query but with its patterns and default unit.
std::unique_ptr<IndentConfig> make_indent_config(EditorLanguage language)
{
    using L = EditorLanguage;
    auto c = std::make_unique<IndentConfig>();
    switch (language) {
    case L::Cmake:
    case L::Css:
    case L::Elixir:
    case L::Html:
    case L::Ruby:
    case L::Toml:
    case L::Xml:
    case L::Yaml: c->default_unit = { false, 2 }; break;
    case L::Make: c->default_unit = { true, 0 }; break;
    default: break;
    }
    // In these languages a blank line may mean the block is over, and the text alone cannot tell.
    c->last_non_blank = !(language == L::Bash || language == L::Markdown || language == L::Python
                          || language == L::Yaml);
    switch (language) {
    case L::Bash:
        c->increase = regex_of(R"(^\s*(\b(else|elif)\b|([^#]+\b(do|then|in)\b)|([\w*]+\)))\s*$)");
        c->decrease = regex_of(R"((^|\s+|;)(elif)\b.*$)");
        // Order matters: suggest_indent stops at the first rule whose pattern matches the line,
        // even if that rule finds no construct to align with.
        add_rule(*c, R"(^\s*elif\b.*)", { "if", "elif" });
        add_rule(*c, R"(^\s*else\b.*)", { "if", "elif", "for", "while" });
        add_rule(*c, R"(^\s*fi\b.*)", { "if", "elif", "else" });
        add_rule(*c, R"(^\s*done\b.*)", { "for", "while" });
        add_rule(*c, R"(^\s*esac\b.*)", { "case" });
        add_rule(*c, R"(^\s*[\w*]+\)\s*$)", { "case_item" });
        break;
    case L::C:
    case L::Cpp:
        // A brace on its own line belongs under its statement. In "if (x)" followed by "{", the
        // if_statement is itself an @indent range and would push the brace one unit in; this rule
        // is weighed first and puts it at the column of the "if" row.
        add_rule(*c, R"(^\s*\{.*\}?\s*$)", { "if", "for", "while", "do", "switch", "else" });
        add_rule(*c, R"(^\s*else\b)", { "if" });
        break;
    case L::Elixir: c->increase = regex_of(R"(^\s*.*\bdo\s*$|^\s*fn\b.*->\s*$)"); break;
    case L::Lua:
        c->increase = regex_of(
            R"(^\s*(local\s+)?function\b.*$|^\s*(if|elseif)\b.*then\s*$|^\s*(for|while)\b.*do\s*$|^\s*(repeat|else|do)\s*$)");
        break;
    case L::Markdown:
        add_rule(*c, R"(^\s*-)", { "list_item" });
        add_rule(*c, R"(^\s*\d)", { "list_item" });
        // This pattern matches every line, so any row can align with a list item above it that
        // starts no further right than the row's own whitespace.
        add_rule(*c, R"(^\s*)", { "list_item" });
        break;
    case L::Python:
        c->increase = regex_of(R"(^[^#].*:\s*(#.*)?$)");
        add_rule(*c, R"(^\s*elif\b.*:\s*(#.*)?)", { "if", "elif" });
        add_rule(*c, R"(^\s*else\b.*:\s*(#.*)?)", { "if", "elif", "for", "while", "except" });
        add_rule(*c, R"(^\s*except\b.*:\s*(#.*)?)", { "try", "except" });
        add_rule(*c, R"(^\s*finally\b.*:\s*(#.*)?)", { "try", "except", "else" });
        break;
    case L::Ruby: c->increase = regex_of(R"(^\s*(def|class|module|if|unless|case|begin|do)\b.*$)"); break;
    case L::Yaml: c->increase = regex_of(R"((:?^[^#]*:\s*[|>]?\s*$)|(:?^\s*-[^#]*:\s*(:?#+.*)$))"); break;
    default: break;
    }

    std::string text = indent_query_text(language);
    const TSLanguage* grammar = grammar_for(language);
    if (text.empty() || !grammar)
        return c;
    uint32_t error_offset = 0;
    TSQueryError error = TSQueryErrorNone;
    TSQuery* query = ts_query_new(grammar, text.data(), static_cast<uint32_t>(text.size()), &error_offset, &error);
    if (!query) {
        log::warn(indenter_log_target, "tree-sitter indent query for {} failed: {}", language_name(language),
                  "Query error at byte " + std::to_string(error_offset) + " (kind "
                      + std::to_string(static_cast<int>(error)) + ")");
        return c;
    }
    uint32_t count = ts_query_capture_count(query);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        // This first call fills len. In the line below, the order in which the call and the len
        // argument are evaluated is unspecified, so len must already hold the right value.
        std::string_view name(ts_query_capture_name_for_id(query, i, &len), 0);
        name = std::string_view(ts_query_capture_name_for_id(query, i, &len), len);
        if (name == "indent")
            c->indent = i;
        else if (name == "start")
            c->start = i;
        else if (name == "end")
            c->end = i;
        else if (name == "outdent")
            c->outdent = i;
        else if (name.starts_with("start."))
            c->constructs[i] = std::string(name.substr(6));
    }
    // Without @indent no range could ever form, so the query is dropped and the language is
    // treated as having none.
    if (c->indent == std::numeric_limits<uint32_t>::max()) {
        log::warn(indenter_log_target, "tree-sitter indent query for {} failed: {}", language_name(language),
                  "missing @indent capture");
        ts_query_delete(query);
        return c;
    }
    c->query = query;
    return c;
}

// The returned reference outlives the lock: map nodes do not move when other languages are added,
// and entries are neither replaced nor removed. A failed build is stored as well, so its warning
// is logged once. The mutex and the map are never destroyed, which keeps them usable while the
// program shuts down.
const IndentConfig& indent_config(EditorLanguage language)
{
    static std::mutex* mutex = new std::mutex;
    static auto* configs = new std::map<EditorLanguage, std::unique_ptr<IndentConfig>>;
    std::lock_guard lock(*mutex);
    auto& slot = (*configs)[language];
    if (!slot)
        slot = make_indent_config(language);
    return *slot;
}

// The rows are views into the text, which must outlive this object; suggest_indent also gets byte
// offsets by subtracting the text's pointer from a row's. There is at least one row, and a final
// line feed adds an empty one: "a\n" gives "a" and "".
struct Lines {
    std::vector<std::string_view> rows; // without the line feed and a carriage return before it

    explicit Lines(std::string_view text)
    {
        size_t at = 0;
        while (true) {
            size_t lf = text.find('\n', at);
            std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            rows.push_back(line);
            if (lf == std::string_view::npos)
                break;
            at = lf + 1;
        }
    }
    std::string_view row(uint32_t r) const { return r < rows.size() ? rows[r] : std::string_view {}; }
};

// Counts bytes, a tab being one, which makes the result comparable with tree-sitter's byte
// columns.
size_t leading_ws(std::string_view line)
{
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return n;
}

bool blank(std::string_view line)
{
    return leading_ws(line) == line.size();
}

// Guesses the file's step from the first 1000 rows. Tabs win if more lines start with a tab than
// with a space; otherwise the most frequent rise between neighbouring non-blank lines is taken.
// Widths of 0, 4, 8, 4 contain two rises of 4 and give 4, because falls are not counted.
Unit detect_unit(const Lines& lines, Unit fallback)
{
    size_t tab_lines = 0;
    size_t space_lines = 0;
    std::array<size_t, 9> counts {};
    size_t previous = 0;
    for (size_t r = 0; r < lines.rows.size() && r < 1000; ++r) {
        std::string_view line = lines.rows[r];
        if (blank(line))
            continue;
        if (line[0] == '\t') {
            ++tab_lines;
            previous = 0;
        } else if (line[0] != ' ') {
            previous = 0;
        } else {
            ++space_lines;
            size_t n = 0;
            while (n < line.size() && line[n] == ' ')
                ++n;
            // Rises of 1 or above 8 are ignored as alignment rather than steps, which also keeps
            // the index inside counts.
            if (n > previous) {
                size_t d = n - previous;
                if (d >= 2 && d <= 8)
                    ++counts[d];
            }
            previous = n;
        }
    }
    if (tab_lines > space_lines)
        return { true, 0 };
    std::optional<size_t> best;
    // The >= lets the later candidate win a tie, so the order of this list is a ranking: one rise
    // of 2 and one of 4 give 4. Rises of 5 and 7 are counted but never chosen.
    for (size_t d : { 2, 4, 8, 3, 6 })
        if (counts[d] > 0 && (!best || counts[d] >= counts[*best]))
            best = d;
    if (!best)
        return fallback;
    return { false, static_cast<uint32_t>(*best) };
}

struct Range {
    TSPoint start;
    TSPoint end;
};

bool point_less(TSPoint a, TSPoint b)
{
    return a.row < b.row || (a.row == b.row && a.column < b.column);
}

// Copies the line's whitespace and adds one unit if its last visible character is an opening
// bracket or a colon. It needs no tree, so it also serves while the code does not parse or the
// language has no query.
std::string bracket_rule(std::string_view line, const Unit& unit)
{
    std::string w(line.substr(0, leading_ws(line)));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (!line.empty() && (line.back() == '(' || line.back() == ':' || line.back() == '[' || line.back() == '{'))
        return w + (unit.tab ? std::string("\t") : std::string(unit.spaces, ' '));
    return w;
}

} // namespace

// Also false for languages that have no query text at all.
bool indent_query_compiles(EditorLanguage language)
{
    return indent_config(language).query != nullptr;
}

// The row is zero-based. The tree may cover just a piece of the text that starts at byte
// tree_start; that byte must be the start of a line, since rows are shifted to match but columns
// are not.
std::string suggest_indent(const TSTree* tree, EditorLanguage language, std::string_view text, uint32_t row,
                           uint64_t tree_start)
{
    Lines lines(text);
    auto fallback = [&](bool last_non_blank) -> std::string {
        if (last_non_blank) {
            for (uint32_t r = row; r-- > 0;)
                if (!blank(lines.row(r)))
                    return std::string(lines.row(r).substr(0, leading_ws(lines.row(r))));
            return {};
        }
        if (row == 0)
            return {};
        std::string_view above = lines.row(row - 1);
        return std::string(above.substr(0, leading_ws(above)));
    };
    if (language == EditorLanguage::None)
        return fallback(true);

    const IndentConfig& config = indent_config(language);
    Unit unit = detect_unit(lines, config.default_unit);

    std::optional<uint32_t> prev;
    // The test r-- > 0 compares before it decrements, so the unsigned counter visits row - 1 down
    // to 0 and stops; for row 0 the body does not run.
    for (uint32_t r = row; r-- > 0;)
        if (!blank(lines.row(r))) {
            prev = r;
            break;
        }

    std::vector<Range> ranges;
    std::vector<std::pair<std::string, TSPoint>> constructs;
    if (tree && config.query) {
        std::vector<TSPoint> outdents;
        TSQueryCursor* cursor = ts_query_cursor_new();
        // Only nodes inside the top-level construct around the rows from the basis to this one can shape the
        // answer (ranges, outdents and construct starts interact only within one construct), so the query runs
        // there rather than over the whole file.
        uint32_t first_row = prev.value_or(row);
        if (!config.last_non_blank && row > 0)
            first_row = std::min(first_row, row - 1);
        auto offset_of = [&](uint32_t r) {
            return static_cast<uint32_t>(lines.row(r).data() - text.data());
        };
        TSNode root = ts_tree_root_node(tree);
        // A tree of a piece: its rows and offsets from the piece's first line.
        auto origin_row = static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(tree_start, text.size())), '\n'));
        auto base = static_cast<uint32_t>(tree_start);
        auto at = [&](TSPoint p) { return TSPoint { p.row + origin_row, p.column }; };
        // The window is in the tree's own offsets, so the base is subtracted after clamping; a row
        // before the piece becomes 0 instead of wrapping around.
        uint32_t window_start = std::max(offset_of(first_row), base) - base;
        uint32_t window_end = std::max(static_cast<uint32_t>(offset_of(row) + lines.row(row).size()), base) - base;
        // Widens the window back to the start of the top-level node around the first row, because
        // an enclosing range may have opened far above it. If no node covers that byte, the query
        // starts from the beginning of the tree.
        TSNode top = ts_node_first_child_for_byte(root, window_start);
        if (!ts_node_is_null(top) && ts_node_start_byte(top) <= window_start)
            window_start = ts_node_start_byte(top);
        else
            window_start = 0;
        ts_query_cursor_set_byte_range(cursor, window_start, std::max(window_end + 1, window_start + 1));
        ts_query_cursor_exec(cursor, config.query, root);
        TSQueryMatch match;
        while (ts_query_cursor_next_match(cursor, &match)) {
            std::optional<Range> range;
            std::optional<TSPoint> start_override, end_override;
            bool rejected = false;
            for (uint32_t i = 0; i < match.capture_count; ++i) {
                const TSQueryCapture& c = match.captures[i];
                if (c.index == config.indent) {
                    // The one text predicate these queries use: a c comment that opens with "/*".
                    if (language == EditorLanguage::C || language == EditorLanguage::Cpp) {
                        if (std::string_view(ts_node_type(c.node)) == "comment") {
                            uint32_t s = ts_node_start_byte(c.node) + base;
                            rejected = text.substr(std::min<size_t>(s, text.size()), 2) != "/*";
                        }
                    }
                    range = Range { at(ts_node_start_point(c.node)), at(ts_node_end_point(c.node)) };
                } else if (c.index == config.start) {
                    start_override = at(ts_node_end_point(c.node));
                } else if (c.index == config.end) {
                    end_override = at(ts_node_start_point(c.node));
                } else if (c.index == config.outdent) {
                    outdents.push_back(at(ts_node_start_point(c.node)));
                } else if (auto it = config.constructs.find(c.index); it != config.constructs.end()) {
                    constructs.emplace_back(it->second, at(ts_node_start_point(c.node)));
                }
            }
            if (!range || rejected)
                continue;
            if (start_override)
                range->start = *start_override;
            if (end_override)
                range->end = *end_override;
            // A range that opens and closes on one row has no inner rows to indent. The test comes
            // after the overrides, since they can move either end.
            if (range->start.row == range->end.row)
                continue;
            // Keeps ranges sorted by start with one entry per start point. Chained calls such as
            // a.b().c() yield several nodes that begin at the same place, and the longest of them
            // stands for all.
            auto it = std::ranges::lower_bound(ranges, range->start, point_less, &Range::start);
            if (it != ranges.end() && it->start.row == range->start.row && it->start.column == range->start.column) {
                if (point_less(it->end, range->end))
                    it->end = range->end;
            } else {
                ranges.insert(it, *range);
            }
        }
        ts_query_cursor_delete(cursor);
        std::ranges::sort(outdents, point_less);
        // The innermost range is the one with the latest start among those holding the position.
        // It now ends at the outdent token, so a row that begins with that token closes the range.
        for (TSPoint position : outdents) {
            Range* best = nullptr;
            for (Range& r : ranges)
                if (!point_less(position, r.start) && point_less(position, r.end))
                    if (!best || point_less(best->start, r.start))
                        best = &r;
            if (best)
                best->end = position;
        }
    }

    // Line patterns over the rows from the previous non-blank row to this one.
    bool more = false;
    bool less = false;
    std::optional<uint32_t> outdent_basis;
    std::vector<std::pair<std::string, TSPoint>> history;
    std::vector<bool> added(constructs.size(), false);
    for (uint32_t r = prev.value_or(row); r <= row; ++r) {
        std::string_view line = lines.row(r);
        bool row_more = false;
        bool row_less = config.decrease && config.decrease->search(line);
        if (r == row)
            less = row_less;
        // A matching line counts only when it is directly above the row; with a blank line between
        // them the pattern adds nothing.
        if (config.increase && config.increase->search(line) && r + 1 == row)
            row_more = true;
        if (row_more)
            more = true;
        // A construct becomes available only to rows below its own, so an else clause cannot be
        // picked as the partner of its own "else" line.
        for (size_t i = 0; i < constructs.size(); ++i)
            if (!added[i] && constructs[i].second.row < r) {
                history.push_back(constructs[i]);
                added[i] = true;
            }
        for (const OutdentRule& rule : config.outdent_rules) {
            if (!rule.pattern || !rule.pattern->search(line))
                continue;
            size_t ws = leading_ws(line);
            std::optional<TSPoint> best;
            // The partner is the lowest construct that starts no further right than the row's
            // current whitespace. With "if" at columns 0 and 4, an "else" typed at column 4 or
            // deeper joins the inner one and an "else" at column 0 the outer one.
            for (const auto& [name, position] : history)
                if (std::ranges::find(rule.valid_after, name) != rule.valid_after.end() && position.column <= ws)
                    if (!best || position.row > best->row)
                        best = position;
            if (best && r == row)
                outdent_basis = best->row;
            break;
        }
    }

    uint32_t basis = config.last_non_blank ? prev.value_or(0) : (row == 0 ? 0 : row - 1);
    std::string_view basis_line = lines.row(basis);
    TSPoint basis_ws_end { basis, static_cast<uint32_t>(leading_ws(basis_line)) };
    TSPoint row_ws_end { row, static_cast<uint32_t>(leading_ws(lines.row(row))) };
    std::optional<uint32_t> outer;
    for (const Range& r : ranges) {
        // A range that is still open after the basis row's whitespace and ends no later than this
        // row's first visible character closes here. If several do, the topmost start row wins.
        if (r.start.row < row && point_less(basis_ws_end, r.end) && !point_less(row_ws_end, r.end))
            if (!outer || r.start.row < *outer)
                outer = r.start.row;
        // A flag rather than a count: "foo({" opens two ranges on the basis row, yet the next row
        // goes in by one unit.
        if (r.start.row == basis && point_less(row_ws_end, r.end))
            more = true;
    }

    // Only the sign of delta matters. Going shallower drops one leading character for tabs, or up
    // to one unit of spaces: with a unit of 4, six spaces become two and three become none.
    auto text_of = [&](uint32_t basis_row, int delta) -> std::string {
        std::string_view line = lines.row(basis_row);
        std::string w(line.substr(0, leading_ws(line)));
        if (delta > 0)
            return w + (unit.tab ? std::string("\t") : std::string(unit.spaces, ' '));
        if (delta < 0) {
            if (unit.tab)
                return w.empty() ? w : w.substr(1);
            size_t n = 0;
            while (n < w.size() && n < unit.spaces && w[n] == ' ')
                ++n;
            return w.substr(n);
        }
        return w;
    };
    auto bracket_on_basis = [&]() { return outer ? text_of(basis, 0) : bracket_rule(basis_line, unit); };

    // The order of these tests is the priority of the signals. An aligned construct comes first
    // because it names the exact row to match, while the tests below only reason from the basis.
    if (outdent_basis && *outdent_basis <= basis)
        return text_of(*outdent_basis, 0);
    // Must come before the test of more. For "if (a) {" followed by "} else {", the braces close
    // on this row but the if_statement from the basis row is still open and sets more; this return
    // keeps "}" under the "if".
    if (outer && *outer == basis)
        return text_of(basis, 0);
    // The two cancel out, as for a row that closes one block right after a line that opens one.
    if (more && less)
        return bracket_on_basis();
    if (more)
        return text_of(basis, 1);
    if (outer && *outer < basis)
        return text_of(*outer, 0);
    if (less)
        return text_of(basis, -1);
    if (config.last_non_blank)
        return bracket_on_basis();
    // Reached when the row directly above serves as the basis. If it is blank, its own whitespace
    // is copied, so an empty line brings the next row back to column 0.
    if (row > 0 && !blank(lines.row(row - 1)))
        return bracket_on_basis();
    return fallback(false);
}

} // namespace vh::app
