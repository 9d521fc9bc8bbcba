/*
 * Checks the highlighter from its queries up to the finished span list. One test builds the query
 * configuration of each language, the next colours small samples and probes the kind painted on
 * chosen words, and the others pin down how spans merge, how capture names map to highlight names
 * and how a span list survives edits. Samples are coloured from scratch by highlight_text with a
 * new SyntaxHighlighter, so the tests share no state of their own. Probes go through kind_at,
 * which turns a piece of text into the kind of the span around it.
 */
#include "app/syntax/highlight.h"

#include <gtest/gtest.h>

#include <string>

namespace vh::app {
namespace {

using K = SyntaxKind;

// The kind painted at the first occurrence of `needle` (nullopt when uncoloured or not found).
std::optional<SyntaxKind> kind_at(const std::vector<HighlightSpan>& spans, std::string_view text,
                                  std::string_view needle, size_t occurrence = 0)
{
    // `occurrence` counts from 0 and picks a later match when the needle also appears earlier: in
    // "def f(a):" the first "f" ends "def", so the function name is occurrence 1. The search
    // resumes one byte on, so overlapping matches count.
    size_t at = text.find(needle);
    for (size_t i = 0; i < occurrence && at != std::string_view::npos; ++i)
        at = text.find(needle, at + 1);
    // A needle that is absent gives the same result as an uncoloured one, so a probe expecting
    // nullopt proves something only if its needle is really in the sample.
    if (at == std::string_view::npos)
        return std::nullopt;
    std::optional<SyntaxKind> kind;
    // One span has to cover the whole needle; a needle lying across two spans counts as
    // uncoloured. If several spans covered it, the last would win.
    for (const auto& s : spans)
        if (s.start <= at && at + needle.size() <= s.end)
            kind = s.kind;
    return kind;
}

TEST(HighlightConfigs, EveryShippedGrammarsQueriesCompile)
{
    // Goes through values 0 to 32, which is why the enum must stay without gaps below None.
    for (int i = 0; i < editor_language_count; ++i) {
        auto language = static_cast<EditorLanguage>(i);
        SCOPED_TRACE(std::string(language_name(language)));
        bool missing = language == EditorLanguage::Cmake || language == EditorLanguage::Diff
            || language == EditorLanguage::Ini || language == EditorLanguage::Nix;
        // The comparison works both ways: a listed language that starts to yield a configuration
        // fails the test as surely as an unlisted one that stops. Adding a grammar for one of the
        // four means taking it off the list above.
        EXPECT_EQ(build_highlight_configs(language) != nullptr, !missing);
    }
}

TEST(HighlightText, SamplesColourTheirKinds)
{
    struct Probe {
        std::string_view needle;
        std::optional<SyntaxKind> kind;
        // Comes last with a default so that most probes can leave it out.
        size_t occurrence = 0;
    };
    struct Case {
        EditorLanguage language;
        std::string text;
        std::vector<Probe> probes;
    };
    // The Markdown rows cover fenced code: the fence's language is found whatever its case ("JS"),
    // a suffix after a comma is ignored ("python,ignore"), and an unknown language leaves the code
    // uncoloured. In the Javascript row "f()" expects nullopt because the name and the brackets do
    // not share one span.
    const Case cases[] = {
        { EditorLanguage::C,
          "#include <stdio.h>\nint main(void) {\n    // hi\n    return printf(\"x\", 42);\n}\n",
          { { "int", K::Type }, { "return", K::Keyword }, { "\"x\"", K::String }, { "42", K::Number },
            { "// hi", K::Comment }, { "printf", K::Function } } },
        { EditorLanguage::Json, "{\"key\": \"value\", \"n\": 1, \"b\": true}",
          { { "\"key\"", K::Property }, { "\"value\"", K::String }, { "1", K::Number }, { "true", K::Constant } } },
        { EditorLanguage::Rust, "fn main() { let x = 42; let y = 1.5; let z = true; }",
          { { "fn", K::Keyword }, { "42", K::Number }, { "1.5", K::Number }, { "true", K::Constant },
            { "main", K::Function } } },
        { EditorLanguage::Python, "def f(a):\n    return 'x'  # c\n",
          { { "def", K::Keyword }, { "'x'", K::String }, { "# c", K::Comment }, { "f", K::Function, 1 } } },
        { EditorLanguage::Html,
          "<html><style>body { color: red; }</style><script>let a = 'q';</script></html>",
          { { "html", K::Type }, { "color", K::Property }, { "let", K::Keyword }, { "'q'", K::String } } },
        { EditorLanguage::Markdown, "# Title\n\n```js\nconst a = 'x';\n```\n",
          { { "Title", K::Keyword }, { "const", K::Keyword }, { "'x'", K::String } } },
        { EditorLanguage::Markdown, "Text\n\n```JS\nconst a = 'x';\n```\n", { { "const", K::Keyword } } },
        { EditorLanguage::Markdown, "Text\n\n```nosuchlang\nconst a = 'x';\n```\n", { { "const", std::nullopt } } },
        { EditorLanguage::Markdown, "Text\n\n```python,ignore\ndef f(): pass\n```\n", { { "def", K::Keyword } } },
        { EditorLanguage::Javascript, "const s = `a${b}`; // c\nfunction f() {}",
          { { "const", K::Keyword }, { "// c", K::Comment }, { "f()", std::nullopt }, { "function", K::Keyword } } },
        { EditorLanguage::Bash, "echo \"hi\" # c\nif true; then x; fi",
          { { "\"hi\"", K::String }, { "# c", K::Comment }, { "if", K::Keyword } } },
        { EditorLanguage::Yaml, "key: value # c\n", { { "key", K::Property }, { "# c", K::Comment } } },
        { EditorLanguage::Cpp, "class A { public: int f() { return nullptr == 0; } };",
          { { "class", K::Keyword }, { "int", K::Type }, { "return", K::Keyword } } },
        { EditorLanguage::CSharp, "class A { string s = \"x\"; }", { { "class", K::Keyword }, { "\"x\"", K::String } } },
        { EditorLanguage::Css, "a { color: red; } /* c */", { { "color", K::Property }, { "/* c */", K::Comment } } },
        { EditorLanguage::Elixir, "defmodule A do\n  def f, do: \"x\"\nend\n",
          { { "defmodule", K::Keyword }, { "\"x\"", K::String } } },
        { EditorLanguage::Go, "package main\nfunc main() { s := \"x\" }\n",
          { { "package", K::Keyword }, { "func", K::Keyword }, { "\"x\"", K::String } } },
        { EditorLanguage::Java, "class A { int f() { return 1; } }",
          { { "class", K::Keyword }, { "return", K::Keyword }, { "1", K::Number } } },
        { EditorLanguage::Jsx, "const a = <div className=\"x\">hi</div>;",
          { { "const", K::Keyword }, { "div", K::Type } } },
        { EditorLanguage::Lua, "local function f() return 'x' end -- c",
          { { "local", K::Keyword }, { "'x'", K::String }, { "-- c", K::Comment } } },
        { EditorLanguage::Make, "# c\nall: dep\n\techo hi\n", { { "# c", K::Comment } } },
        { EditorLanguage::Php, "<?php\nfunction f() { return 'x'; }\n",
          { { "function", K::Keyword }, { "'x'", K::String } } },
        { EditorLanguage::Powershell, "function F { $a = 'x' } # c", { { "function", K::Keyword }, { "# c", K::Comment } } },
        { EditorLanguage::Ruby, "def f\n  'x' # c\nend\n", { { "def", K::Keyword }, { "'x'", K::String }, { "# c", K::Comment } } },
        { EditorLanguage::Sql, "SELECT a FROM t WHERE b = 'x';", { { "SELECT", K::Keyword }, { "'x'", K::String } } },
        // "keyword.function": "function" and "keyword" match one part each; the earlier name wins.
        { EditorLanguage::Swift, "func f() -> String { return \"x\" }",
          { { "func", K::Function }, { "return", K::Keyword } } },
        { EditorLanguage::Toml, "[a]\nkey = \"x\" # c\n", { { "key", K::Property }, { "\"x\"", K::String }, { "# c", K::Comment } } },
        { EditorLanguage::Tsx, "const a: number = <b>1</b>;", { { "const", K::Keyword }, { "number", K::Type } } },
        { EditorLanguage::Typescript, "interface A { b: string }", { { "interface", K::Keyword }, { "string", K::Type } } },
        { EditorLanguage::Xml, "<a b=\"c\">d</a>", { { "a", K::Type } } },
        { EditorLanguage::Zig, "const x: u8 = 1; // c", { { "const", K::Keyword }, { "// c", K::Comment } } },
    };
    for (const auto& c : cases) {
        // The trace carries language and sample, since a failing probe would otherwise report
        // nothing but two kinds.
        SCOPED_TRACE(std::string(language_name(c.language)) + ": " + c.text);
        auto spans = highlight_text(SyntaxHighlighter(c.language), c.text);
        for (const auto& probe : c.probes) {
            SCOPED_TRACE(std::string(probe.needle));
            EXPECT_EQ(kind_at(spans, c.text, probe.needle, probe.occurrence), probe.kind);
        }
        // Holds for each sample: spans are non-empty, sorted and free of overlap. Touching is
        // allowed, as when one ends at 5 and the next starts at 5, hence LE between neighbours but
        // LT within a span.
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_LT(spans[i].start, spans[i].end);
            if (i > 0) {
                EXPECT_LE(spans[i - 1].end, spans[i].start);
            }
        }
    }
}

TEST(HighlightText, SpansMergeOnlyWhereRunsOfOneKindTouch)
{
    {
        // Two numbers with an uncoloured comma and space between them: two spans.
        std::string text = "int a[] = {1, 2};";
        // The digits sit at [11, 12) and [14, 15), and the two bytes between them keep the runs
        // apart although their kind is the same.
        auto spans = highlight_text(SyntaxHighlighter(EditorLanguage::C), text);
        std::vector<HighlightSpan> numbers;
        for (auto s : spans)
            if (s.kind == K::Number)
                numbers.push_back(s);
        // Stops the test here on a wrong count, because the next line indexes the list.
        ASSERT_EQ(numbers.size(), 2u);
        EXPECT_EQ(text.substr(numbers[0].start, numbers[0].end - numbers[0].start), "1");
    }
    {
        // Punctuation that touches comes out as one span.
        std::string text = "f(1);";
        auto spans = highlight_text(SyntaxHighlighter(EditorLanguage::Javascript), text);
        // back() on an empty vector is undefined, so the test must not go on without spans.
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.back().kind, K::Punctuation);
        // The closing bracket at byte 3 and the semicolon at byte 4 become the single span [3, 5).
        EXPECT_EQ(text.substr(spans.back().start, spans.back().end - spans.back().start), ");");
    }
    {
        // A format specifier inside a string has no colour of its own: the string's colour covers it.
        std::string text = "char *s = \"a%db\";";
        auto spans = highlight_text(SyntaxHighlighter(EditorLanguage::C), text);
        // The needle is the whole literal, bytes 10 to 16, so a span broken at "%d" would give
        // nullopt instead of String.
        EXPECT_EQ(kind_at(spans, text, "\"a%db\""), K::String);
    }
    EXPECT_TRUE(highlight_text(SyntaxHighlighter(EditorLanguage::C), "").empty());
}

TEST(HighlightNames, CapturesMapByTheirDotParts)
{
    struct Case {
        std::string capture;
        std::optional<std::string_view> expected;
    };
    // A name matches when its parts are found in the capture, not the other way round:
    // "function.method" falls back to "function", but "constant" gets nothing from the longer
    // "constant.builtin". The more specific name is preferred, so "string.special.key" keeps all
    // three parts while "string.special" drops to "string".
    const Case cases[] = {
        { "function.method", "function" },     { "punctuation.bracket", "punctuation" },
        { "keyword.return", "keyword" },       { "string.special", "string" },
        { "string.special.key", "string.special.key" }, { "variable", std::nullopt },
        { "constant", std::nullopt },          { "constant.builtin", "constant.builtin" },
        { "variable.builtin", "variable.builtin" },   { "text.title", "text.title" },
        { "spell", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capture);
        auto index = highlight_name_for_capture(c.capture);
        // Must stop the test on a mismatch: the check below dereferences `expected` knowing just
        // that `index` is set.
        ASSERT_EQ(index.has_value(), c.expected.has_value());
        if (index) {
            EXPECT_EQ(recognised_highlight_names()[*index], *c.expected);
        }
    }
}

TEST(SpanLists, SpliceAndShiftKeepTheListFlat)
{
    using S = HighlightSpan;
    // Each step below works on the list the previous one left, so their order matters.
    std::vector<S> spans { { 0, 4, K::Keyword }, { 5, 10, K::String }, { 12, 14, K::Number } };
    // Bytes [6, 8) became [6, 9). The string [5, 10) loses the edited part and splits into [5, 6)
    // and [9, 11), the number moves on by one, and [6, 9) is left without a span until it is
    // highlighted again.
    shift_spans(spans, 6, 8, 9); // one byte more inside the string
    EXPECT_EQ(spans, (std::vector<S> { { 0, 4, K::Keyword }, { 5, 6, K::String }, { 9, 11, K::String },
                                       { 13, 15, K::Number } }));
    // Filling the gap with the same kind joins all three pieces into [5, 11), so repeated edits do
    // not leave the list in fragments.
    splice_spans(spans, 6, 9, { { 6, 9, K::String } });
    EXPECT_EQ(spans, (std::vector<S> { { 0, 4, K::Keyword }, { 5, 11, K::String }, { 13, 15, K::Number } }));
    // An empty replacement clears the range: the keyword is clipped to [0, 2), the string inside
    // goes, and the number keeps its last byte, [14, 15).
    splice_spans(spans, 2, 14, {});
    EXPECT_EQ(spans, (std::vector<S> { { 0, 2, K::Keyword }, { 14, 15, K::Number } }));
}

} // namespace
} // namespace vh::app
