/*
 * Drives Editor objects inside a test app and checks the highlighting, automatic indentation,
 * colours and fonts they get from LanguageSupport. The highlighting tests edit a buffer, report
 * the edit through text_changed, ask for spans, and compare them with a highlight of the same text
 * made from nothing. Some tests own a bare Editor and a separate LanguageSupport, so they must
 * notify it by hand; others go through an app entity whose editor notifies its own extension. The
 * last tests attach the support, which moves the first highlight to background work that
 * run_until_parked completes.
 */
#include "app/syntax/language_support.h"

#include "app/syntax/grammars.h"
#include "app/syntax/indent.h"
#include "app/theme/app_theme.h"
#include "app/theme/builtin_themes.h"
#include "base/log.h"

#include "ui/app.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <string>

namespace vh::app {
namespace {

using primitives::Editor;
using primitives::EditorCommand;
using ui::test::TestApp;

// The member order matters: scene and editor are both initialised from t, so t must be declared
// first. Destruction runs in reverse, so the editor handle is gone before the app. The window
// shows an empty div, since it is needed only as an argument for the editor's commands.
struct Typist {
    TestApp t;
    ui::WindowHandle<ui::test::Scene> scene =
        t.open_scene([](ui::Window&) { return ui::AnyElement(ui::div()); }, { 400, 300 });
    ui::Entity<Editor> editor;

    Typist(EditorLanguage language, std::string_view text)
        : editor(t->new_entity<Editor>([&] { return editor_language_support(t.app(), language); }))
    {
        // The text goes in before the cursor moves, because buffer.len() must already count the
        // new text. With the cursor at the end, keys typed later are appended.
        t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) {
            e.set_text(text, cx);
            e.set_cursor(e.buffer.len(), cx);
        });
    }
    // Sends one byte per update, so a key meets the text and indentation left by the key before
    // it. A key string must be ASCII, because a multi-byte character would arrive in separate
    // pieces.
    void type(std::string_view keys)
    {
        for (char c : keys) {
            t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) {
                // A newline runs as the Newline command, as the Enter key would. Other characters
                // pass no range, so they go in at the cursor.
                if (c == '\n')
                    e.run(EditorCommand::Newline, t.window(scene.id()), cx);
                else
                    e.replace_text_in_range(std::nullopt, std::string(1, c), t.window(scene.id()), cx);
            });
        }
    }
    std::string text() { return t->read(editor).text(); }
    uint64_t cursor() { return t->read(editor).buffer.head; }
};

TEST(AutomaticIndentation, TypedIntoAnEditor)
{
    // The keys are typed at the end of text, and expected is the whole document afterwards, not
    // just the added part.
    struct Case {
        std::string name;
        EditorLanguage language;
        std::string text;
        std::string keys;
        std::string expected;
    };
    // The unit of indentation comes from the text already there. In the case with steps of 2 and
    // 4, the lines go from column 0 to 2 and then from 2 to 6, one step of each size, and the tie
    // gives four spaces. A closing brace moves back only when nothing but indentation stands
    // before it: after "\nx;\n" it lands in column 0, but straight after "    x" it stays put.
    const Case cases[] = {
        { "c: enter after an opening brace", EditorLanguage::C, "int main() {", "\n",
          "int main() {\n    " },
        { "c: closing brace alone moves back", EditorLanguage::C, "int main() {", "\nx;\n}",
          "int main() {\n    x;\n}" },
        { "c: closing brace after text stays", EditorLanguage::C, "int main() {\n    x", "}",
          "int main() {\n    x}" },
        { "c: tabs in most indented lines", EditorLanguage::C, "void f() {\n\tint a;\n\tint b;\n}\nvoid g() {", "\n",
          "void f() {\n\tint a;\n\tint b;\n}\nvoid g() {\n\t" },
        { "c: two-space file", EditorLanguage::C, "void f() {\n  int a;\n}\nvoid g() {", "\n",
          "void f() {\n  int a;\n}\nvoid g() {\n  " },
        { "c: steps of 2 and 4 equally often give 4", EditorLanguage::C,
          "void f() {\n  if (x) {\n      y;\n  }\n}\nvoid g() {", "\n",
          "void f() {\n  if (x) {\n      y;\n  }\n}\nvoid g() {\n    " },
        { "python: after a colon", EditorLanguage::Python, "def f():", "\n", "def f():\n    " },
        { "python: body line keeps its indentation", EditorLanguage::Python, "def f():\n    x = 1", "\n",
          "def f():\n    x = 1\n    " },
        { "python: after a blank line copies it", EditorLanguage::Python, "def f():\n    x = 1\n  ", "\n",
          "def f():\n    x = 1\n  \n  " },
        { "make: deeper is one tab", EditorLanguage::Make, "x = (", "\n", "x = (\n\t" },
        { "sql: bracket rule", EditorLanguage::Sql, "SELECT (", "\n", "SELECT (\n    " },
        { "ini: bracket rule", EditorLanguage::Ini, "key:", "\n", "key:\n    " },
        { "no language copies the nearest non-blank line", EditorLanguage::None, "  a {", "\n\n", "  a {\n  \n  " },
        { "empty document", EditorLanguage::C, "", "\n", "\n" },
        { "json: inside an object", EditorLanguage::Json, "{", "\n", "{\n    " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app and editor per case keep one case's text from affecting the next one's
        // indentation.
        Typist typist(c.language, c.text);
        typist.type(c.keys);
        EXPECT_EQ(typist.text(), c.expected);
    }
}

TEST(AutomaticIndentation, CursorEndsAfterTheInsertedIndentation)
{
    Typist typist(EditorLanguage::C, "int main() {");
    typist.type("\n");
    // The 12 bytes of text, the newline and four spaces make 17, so a cursor left at the line
    // start would read 13.
    EXPECT_EQ(typist.cursor(), typist.text().size());
}

// One LanguageSupport lives through 150 edits, so an error in its kept state carries over and
// shows at a later step. Steps 0, 3, 6 and so on compare the whole text, steps 1, 4, 7 a window,
// and the steps between compare nothing.
TEST(IncrementalHighlight, SeededRandomEditsMatchAFreshRun)
{
    struct Case {
        EditorLanguage language;
        std::string text;
        std::string alphabet;
    };
    // The alphabets are mostly characters that open or close strings, comments, brackets and
    // blocks, so a one-byte edit can change the spans of text far behind it. The Markdown and HTML
    // texts also hold embedded languages, whose highlighting has to follow the edits as well.
    const Case cases[] = {
        { EditorLanguage::C,
          "#include <stdio.h>\n/* block\n comment */\nint main(void) {\n    int x = 42; // c\n    printf(\"%d\", x);\n"
          "    return 0;\n}\n",
          "abc{}()\"'/*;\n 0129" },
        { EditorLanguage::Json, "{\"a\": [1, 2, {\"b\": true}], \"c\": \"d\"}\n", "{}[]\":,ab 01tf\n" },
        { EditorLanguage::Markdown, "# Title\n\nSome *text* and `code`.\n\n```js\nconst a = 'x';\n```\n\n- item\n",
          "#*`-_ ab\n'c{}=" },
        { EditorLanguage::Python, "def f(a):\n    '''doc'''\n    return a + 1  # c\n", "def:() '\"#\n ab12" },
        { EditorLanguage::Html, "<p>hi</p>\n<script>let a = 1;</script>\n<style>p { color: red; }</style>\n",
          "<>/pa{};='\n " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(language_name(c.language)));
        TestApp t;
        Editor editor(t.app());
        primitives::Rope rope(c.text);
        editor.buffer = primitives::EditorBuffer::from_rope(rope, primitives::TextMetrics::measure(rope), 0);
        LanguageSupport support(c.language);
        // This support is not the editor's own extension, so nothing else tells it about the text.
        // It has to be told here once, and after each edit below.
        support.on_text_replaced(editor, t.app());
        // The seed depends only on the language, and the C++ standard fixes this engine's output,
        // so a failing step comes back on the next run. Adding or removing a draw in the loop
        // changes the edits that follow it.
        std::mt19937 rng(1234 + static_cast<unsigned>(c.language));
        for (int step = 0; step < 150; ++step) {
            uint64_t len = editor.buffer.len();
            // Taking the remainder by len + 1 lets start equal len, so text can also be appended.
            // About one edit in four may delete, by at most 5 bytes, and the end is clamped: with
            // len 10, start 8 and a draw of 5, it is 10 and not 13.
            uint64_t start = len == 0 ? 0 : rng() % (len + 1);
            uint64_t end = std::min<uint64_t>(len, start + (rng() % 4 == 0 ? rng() % 6 : 0));
            std::string insert;
            // Adds 0 to 3 characters, so an edit that changes nothing is possible too.
            for (unsigned n = rng() % 4; n > 0; --n)
                insert += c.alphabet[rng() % c.alphabet.size()];
            // Moves both offsets down to the start of a character, so an edit can't split one.
            // Rounding both in the same direction also keeps start from passing end.
            start = editor.buffer.rope.floor_char_boundary(start);
            end = editor.buffer.rope.floor_char_boundary(end);
            // The buffer changes first and the support hears of it next, before spans are
            // requested, so its state is brought forward from the text it last knew.
            auto edit = editor.buffer.replace_range(start, end, insert);
            support.text_changed(editor, edit);
            // Read only after text_changed, because that call may itself write indentation into
            // the buffer when the edit was a newline. A copy taken earlier could lack those
            // spaces.
            std::string text = editor.buffer.text();
            SCOPED_TRACE("step " + std::to_string(step) + ": " + text);
            if (step % 3 == 1) {
                // Only a window asked for, as a frame does: the rest stays unhighlighted until asked.
                uint64_t from = rng() % (text.size() + 1);
                uint64_t to = std::min<uint64_t>(text.size(), from + rng() % 24);
                // A span crossing the window's edge may reach outside by a different amount in the
                // two results, and only the part inside counts. For a window of 10 to 20, a span
                // from 5 to 15 becomes 10 to 15.
                auto clip = [&](std::vector<HighlightSpan> spans) {
                    for (auto& s : spans) {
                        s.start = std::max(s.start, from);
                        s.end = std::min(s.end, to);
                    }
                    return spans;
                };
                auto window = clip(support.spans_in(editor.buffer.rope, from, to));
                auto fresh = clip(primitives::spans_in_range(highlight_text(SyntaxHighlighter(c.language), text), from, to));
                // A mismatch ends the test at once, since the later steps would build on the same
                // wrong state.
                ASSERT_EQ(window, fresh) << from << ".." << to;
            }
            if (step % 3 != 0)
                continue; // several edits may pile up before the whole text is asked for
            auto incremental = support.spans_for(editor.buffer.rope);
            auto fresh = highlight_text(SyntaxHighlighter(c.language), text);
            ASSERT_EQ(incremental, fresh);
        }
    }
}

// Markdown large enough to be parsed in several pieces: sections with paragraphs, lists, fences in three
// languages, a quote and an HTML block.
std::string long_markdown(int sections)
{
    std::string t = "# Notes\n\nIntro *text* with `code`.\n\n";
    // The number in each heading lets a test find one section by searching. The search matches
    // prefixes, so "## Section 1" also occurs in sections 10 to 19.
    for (int i = 0; i < sections; ++i) {
        std::string n = std::to_string(i);
        t += "## Section " + n + "\n\nSome *emphasised* text with `inline code`, a [link](https://example.com/" + n
            + ") and **strong** words.\nA second line.\n\n- first item\n- second item with `code`\n\n";
        // The remainder picks the block that ends the section: 16 gives a JavaScript fence, 33 and
        // 41 a Python fence, 30 a quote with HTML, and 19 a plain paragraph with a nested list.
        // Tests that search for the nth block depend on this cycle.
        switch (i % 4) {
        case 0: t += "```js\nconst value = compute(" + n + ", 'text'); // note\n```\n\n"; break;
        case 1: t += "```python\ndef handler(x):\n    return x + " + n + "  # note\n```\n\n"; break;
        case 2: t += "> quoted " + n + "\n> more\n\n<div>\nhtml " + n + "\n</div>\n\n"; break;
        default: t += "Plain paragraph " + n + " after a blank line.\n\n- outer\n  - inner " + n + "\n\n"; break;
        }
    }
    return t;
}

// Edits a Markdown editor and compares its spans (a window, then the whole text) with a fresh full highlight.
void expect_markdown_edits_match(Editor& editor, LanguageSupport& support,
                                 const std::vector<std::tuple<uint64_t, uint64_t, std::string>>& edits)
{
    for (size_t step = 0; step < edits.size(); ++step) {
        // Edits are applied in order, so an offset refers to the text left by the edits before it,
        // not to the text at the call.
        auto [start, end, insert] = edits[step];
        auto edit = editor.buffer.replace_range(start, end, insert);
        support.text_changed(editor, edit);
        std::string text = editor.buffer.text();
        SCOPED_TRACE("edit " + std::to_string(step) + " at " + std::to_string(start) + ": \"" + insert + "\"");
        auto fresh = highlight_text(SyntaxHighlighter(EditorLanguage::Markdown), text);
        // The offsets are unsigned, so subtracting 300 from a smaller start would wrap round to a
        // huge number. A start of 100 gives the window 0 to 400 if the text is that long.
        uint64_t from = start > 300 ? start - 300 : 0;
        uint64_t to = std::min<uint64_t>(text.size(), start + 300);
        auto clip = [&](std::vector<HighlightSpan> spans) {
            for (auto& sp : spans) {
                sp.start = std::max(sp.start, from);
                sp.end = std::min(sp.end, to);
            }
            return spans;
        };
        // The window is asked for before the whole text. In the other order the full request would
        // already have brought everything up to date, and the window would no longer test a
        // partial update.
        ASSERT_EQ(clip(support.spans_in(editor.buffer.rope, from, to)), clip(primitives::spans_in_range(fresh, from, to)));
        ASSERT_EQ(support.spans_for(editor.buffer.rope), fresh);
    }
}

TEST(IncrementalHighlight, MarkdownInPiecesMatchesAFreshRun)
{
    TestApp t;
    std::string text = long_markdown(60);
    Editor editor(t.app());
    primitives::Rope rope(text);
    editor.buffer = primitives::EditorBuffer::from_rope(rope, primitives::TextMetrics::measure(rope), 0);
    LanguageSupport support(EditorLanguage::Markdown);
    support.on_text_replaced(editor, t.app());
    // Only the first screen first: the rest is parsed when asked for.
    auto fresh = highlight_text(SyntaxHighlighter(EditorLanguage::Markdown), text);
    // The small window comes first so that the full request after it must continue from a partly
    // parsed document.
    EXPECT_EQ(support.spans_in(editor.buffer.rope, 0, 400), primitives::spans_in_range(fresh, 0, 400));
    ASSERT_EQ(support.spans_for(editor.buffer.rope), fresh);

    // Searches the text as it is at the time of the call, so an offset fetched after an edit
    // already includes that edit's shift. Later searches start one byte past the last hit.
    auto at = [&](std::string_view what, size_t nth = 1) {
        size_t found = 0;
        std::string now = editor.buffer.text();
        for (size_t i = 0; i < nth; ++i)
            found = now.find(what, i == 0 ? 0 : found + 1);
        return static_cast<uint64_t>(found);
    };
    // Inside a fence; a fence opened in the middle that swallows the headings after it, then closed again; a heading
    // turned into a paragraph line and back; a blank line removed and put back; text typed at a piece's first line.
    uint64_t in_fence = at("compute(", 5) + 3;
    // The fifth "compute(" is in section 16, and 3 bytes on is between "com" and "pute". The
    // second edit takes out the one byte the first put in.
    expect_markdown_edits_match(editor, support, { { in_fence, in_fence, "x" }, { in_fence, in_fence + 1, "" } });
    uint64_t mid = at("## Section 30");
    expect_markdown_edits_match(editor, support, { { mid, mid, "```\n" } });
    // Looked up after the fence before section 30 went in, so it already counts those 4 bytes.
    // Removing that first fence moves the second one back by 4, which is why the last edit deletes
    // from later - 4 to later.
    uint64_t later = at("## Section 33");
    expect_markdown_edits_match(editor, support, { { later, later, "```\n" }, { mid, mid + 4, "" }, { later - 4, later, "" } });
    uint64_t heading = at("## Section 41");
    expect_markdown_edits_match(editor, support, { { heading, heading + 3, "" }, { heading, heading, "## " } });
    // Without the blank line, paragraph 19 directly follows a list item and becomes a continuation
    // of it, so the block structure changes although only a newline was removed.
    uint64_t blank = at("\n\nPlain paragraph 19");
    expect_markdown_edits_match(editor, support, { { blank, blank + 1, "" }, { blank, blank, "\n" } });
    // The eighth "<div>" belongs to section 30. The tag is 5 bytes long, so the insertion goes
    // right behind it, and the two bytes of " x" are then removed again.
    uint64_t html = at("<div>", 8);
    expect_markdown_edits_match(editor, support, { { html + 5, html + 5, " x" }, { html + 5, html + 7, "" } });
    // The edits above undo one another, so any difference here means that an offset was off and an
    // edit hit the wrong place.
    EXPECT_EQ(editor.buffer.text(), text);

    // Seeded random edits of characters that open and close blocks.
    std::mt19937 rng(99);
    // The newline appears twice among the 14 characters and is therefore drawn twice as often as
    // the others, which splits and joins lines more. The document and this alphabet are ASCII, so
    // random byte offsets need no rounding to a character.
    const std::string alphabet = "`#-*> \n\nab<~1.";
    std::vector<std::tuple<uint64_t, uint64_t, std::string>> edits;
    for (int step = 0; step < 60; ++step) {
        uint64_t len = editor.buffer.len();
        uint64_t start = rng() % (len + 1);
        uint64_t end = std::min<uint64_t>(len, start + (rng() % 3 == 0 ? rng() % 8 : 0));
        std::string insert;
        for (unsigned n = rng() % 4; n > 0; --n)
            insert += alphabet[rng() % alphabet.size()];
        expect_markdown_edits_match(editor, support, { { start, end, insert } });
        // A failed ASSERT returns only from the helper it is in, so the loop has to check for it
        // or it would go on editing after a mismatch.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// A whole large text at once is parsed and highlighted in pieces on several threads; walking it in small windows
// takes the one-thread path. Both must give a fresh full highlight's spans, also where a planned Markdown cut does
// not hold (a fence left open swallows the headings after it) and where C's parts cut through multi-line comments.
TEST(IncrementalHighlight, ParallelWholeTextMatchesWindowsAndAFreshRun)
{
    std::string c_text;
    // Each function follows a comment that spans two lines, so a cut between two lines can fall
    // inside a comment in many places.
    for (int i = 0; c_text.size() < 300'000; ++i) {
        std::string n = std::to_string(i);
        c_text += "/* Entry " + n + "\n   spans rows */\nstatic int f_" + n + "(int v)\n{\n    const char *s = \"" + n
            + "\";\n    return v * " + n + " + MAX_" + n + "; // done\n}\n\n";
    }
    std::string markdown = long_markdown(1200);
    std::string open_fence = markdown;
    // Placed halfway through the document, so there is plenty of text on both sides of the point
    // where the block structure changes.
    open_fence.insert(open_fence.find("## Section 600"), "```\n");
    struct Case {
        const char* name;
        EditorLanguage language;
        // Refers to the strings built above, which outlive the loop, so the large texts are not
        // copied.
        const std::string& text;
    };
    for (const Case& c : { Case { "c", EditorLanguage::C, c_text },
                           Case { "markdown", EditorLanguage::Markdown, markdown },
                           Case { "markdown, open fence", EditorLanguage::Markdown, open_fence } }) {
        SCOPED_TRACE(c.name);
        TestApp t;
        Editor editor(t.app());
        primitives::Rope rope(c.text);
        editor.buffer = primitives::EditorBuffer::from_rope(rope, primitives::TextMetrics::measure(rope), 0);
        LanguageSupport whole(c.language);
        whole.on_text_replaced(editor, t.app());
        // Two supports read the same buffer but keep separate state. This one is filled by small
        // requests, while the other gets no request until the comparison, so its first one covers
        // the whole text.
        LanguageSupport windows(c.language);
        windows.on_text_replaced(editor, t.app());
        // The last window may end past the text, because the end is not clamped here.
        for (uint64_t at = 0; at < c.text.size(); at += 4000)
            (void)windows.spans_in(editor.buffer.rope, at, at + 4000);
        auto fresh = highlight_text(SyntaxHighlighter(c.language), c.text);
        ASSERT_EQ(whole.spans_for(editor.buffer.rope), windows.spans_for(editor.buffer.rope));
        ASSERT_EQ(whole.spans_for(editor.buffer.rope), fresh);
    }
}

TEST(AutomaticIndentation, MarkdownInPiecesIndentsAsWithOneTree)
{
    const std::string text = long_markdown(60);
    const TSLanguage* grammar = grammar_for(EditorLanguage::Markdown);
    ASSERT_NE(grammar, nullptr);
    // The anchors put the line break after list items, nested items, a heading, a quote, a
    // paragraph and code in a fence.
    for (std::string_view anchor : { "- second item with `code`", "- first item", "A second line.", "## Section 1",
                                     "> quoted 30", "  # note", "  - inner", "- outer" }) {
        // Tries places near the start and further into the document. An anchor that occurs too
        // seldom is skipped: "- outer" is in 15 of the 60 sections, so it has a 12th place but no
        // 45th.
        for (size_t nth : { 1, 12, 45 }) {
            size_t at = 0;
            for (size_t i = 0; i < nth && at != std::string::npos; ++i)
                at = text.find(anchor, i == 0 ? 0 : at + 1);
            if (at == std::string::npos)
                continue;
            at += anchor.size();
            SCOPED_TRACE(std::string(anchor) + " #" + std::to_string(nth));
            // Builds the text with the bare newline, and below it is parsed as one tree to learn
            // the indentation that the support, working in pieces, has to match.
            std::string typed = text.substr(0, at) + "\n" + text.substr(at);
            TSParser* parser = ts_parser_new();
            ASSERT_TRUE(ts_parser_set_language(parser, grammar));
            TSTree* whole = ts_parser_parse_string(parser, nullptr, typed.data(), static_cast<uint32_t>(typed.size()));
            // The + 1 includes the inserted newline in the count, which gives the zero-based row
            // of the new line. For a break in the first line the count is 1, and that is row 1.
            auto row = static_cast<uint32_t>(std::count(typed.begin(), typed.begin() + static_cast<ptrdiff_t>(at) + 1, '\n'));
            std::string expected = suggest_indent(whole, EditorLanguage::Markdown, typed, row);
            // The tree-sitter C API leaves tree and parser to the caller to free. The expected
            // indentation is a string of its own and outlives them.
            ts_tree_delete(whole);
            ts_parser_delete(parser);

            TestApp t;
            Editor editor(t.app());
            primitives::Rope rope(text);
            editor.buffer = primitives::EditorBuffer::from_rope(rope, primitives::TextMetrics::measure(rope), 0);
            LanguageSupport support(EditorLanguage::Markdown);
            support.on_text_replaced(editor, t.app());
            (void)support.spans_in(editor.buffer.rope, 0, 500); // only the start parsed so far
            // Only the newline is inserted here. The indentation in the expected text is added by
            // text_changed, which is why it gets the editor as well as the edit.
            support.text_changed(editor, editor.buffer.replace_range(at, at, "\n"));
            EXPECT_EQ(editor.buffer.text(), text.substr(0, at) + "\n" + expected + text.substr(at));
        }
    }
}

TEST(HighlightConfigs, MissingGrammarsShowPlainTextWithOneWarning)
{
    std::vector<std::string> warnings;
    // The sink refers to the local list of warnings, so it has to be replaced before this test
    // returns. That happens right after the loop.
    log::set_sink([&](log::Level level, std::string_view, std::string_view message) {
        if (level == log::Level::Warn)
            warnings.emplace_back(message);
    });
    // Goes through the languages three times, so a warning repeated at every attempt would be
    // counted more than once below.
    for (int round = 0; round < 3; ++round)
        for (auto language : { EditorLanguage::Cmake, EditorLanguage::Diff, EditorLanguage::Ini, EditorLanguage::Nix }) {
            SCOPED_TRACE(std::string(language_name(language)));
            EXPECT_EQ(build_highlight_configs(language), nullptr);
            EXPECT_TRUE(highlight_text(SyntaxHighlighter(language), "[a]\nb = 1 # c\n").empty());
        }
    log::set_sink({});
    for (std::string_view name : { "cmake", "diff", "ini", "nix" }) {
        SCOPED_TRACE(std::string(name));
        std::string text = "tree-sitter highlights for " + std::string(name) + " failed: ";
        auto count = std::ranges::count_if(warnings, [&](const std::string& w) { return w.starts_with(text); });
        // Once per run: here, unless an earlier test in this process built it first.
        EXPECT_LE(count, 1);
    }
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

TEST(AutomaticIndentation, EveryIndentationQueryCompiles)
{
    for (int i = 0; i < editor_language_count; ++i) {
        auto language = static_cast<EditorLanguage>(i);
        using L = EditorLanguage;
        // These languages are expected to have no indentation query that compiles. A language
        // newly added to the enum is tested as if it had one, so one without a query must be
        // listed here.
        bool has_query = !(language == L::Cmake || language == L::Diff || language == L::Ini || language == L::Nix
                           || language == L::MarkdownInline || language == L::Powershell || language == L::Sql);
        SCOPED_TRACE(std::string(language_name(language)));
        EXPECT_EQ(indent_query_compiles(language), has_query);
    }
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

TEST(EditorSetUp, ThemeChangeRecoloursAtTheNextRequest)
{
    TestApp t;
    auto dark = default_theme_ref(WindowAppearance::Dark);
    // Set before the editor is created, so the first style is known to come from the dark theme.
    t->set_global(AppTheme { dark, dark });
    auto editor = t->new_entity<Editor>([&] { return editor_language_support(t.app(), EditorLanguage::C); });
    // The theme holds RGBA and the editor style HSLA, so the expected colours have to be converted
    // before they can be compared.
    auto to_hsla = [](const Rgba& c) { return ui::Hsla::from_rgba({ c.r, c.g, c.b, c.a }); };
    primitives::EditorStyle before = t->read(editor).style_provider();
    EXPECT_EQ(before.keyword, to_hsla(dark->colors.blue));
    EXPECT_EQ(before.string, to_hsla(dark->colors.green));
    EXPECT_EQ(before.comment, to_hsla(dark->colors.bright_black));
    set_app_theme(t.app(), default_theme_for_appearance(WindowAppearance::Light));
    Theme light = default_theme_for_appearance(WindowAppearance::Light);
    // Asks the same editor again without rebuilding it, so the new colours can only come from a
    // provider that reads the current theme when called.
    primitives::EditorStyle after = t->read(editor).style_provider();
    EXPECT_EQ(after.keyword, to_hsla(light.colors.blue));
    EXPECT_EQ(after.background, to_hsla(light.colors.background));
    // If both themes had the same blue, the keyword check would pass even with a style that never
    // changed.
    EXPECT_NE(after.keyword, before.keyword);
}

// The scrollbar follows the theme too: its thumbs are the theme's background mixed toward its foreground, so the
// light theme gets a dark thumb (the library's default, a faint white, is all but invisible there).
TEST(EditorSetUp, TheScrollbarTakesTheThemeAtEachRequest)
{
    TestApp t;
    auto dark = default_theme_ref(WindowAppearance::Dark);
    t->set_global(AppTheme { dark, dark });
    auto editor = t->new_entity<Editor>([&] { return editor_language_support(t.app(), EditorLanguage::C); });
    // Moves each channel from background to foreground by the given share: 0 is the background
    // itself and 1 the foreground. A background channel of 1.0 and a foreground of 0.0 with a
    // share of 0.18 give 0.82.
    auto mixed = [](const Theme& theme, float by) {
        const Rgba& b = theme.colors.background;
        const Rgba& f = theme.colors.foreground;
        return ui::Hsla::from_rgba({ b.r + (f.r - b.r) * by, b.g + (f.g - b.g) * by, b.b + (f.b - b.b) * by, 1 });
    };
    auto check = [&](const Theme& theme) {
        primitives::VerticalScrollbarStyle style = t->read(editor).scrollbar_style_provider();
        EXPECT_EQ(style.idle_thumb_colour, mixed(theme, 0.18f));
        EXPECT_EQ(style.hover_thumb_colour, mixed(theme, 0.30f));
        EXPECT_EQ(style.active_thumb_colour, mixed(theme, 0.42f));
        // A share of 0 means that the edge fades into the plain background.
        EXPECT_EQ(style.edge_fade_colour, mixed(theme, 0));
        EXPECT_EQ(style.width, primitives::scrollbar_style_default().width);
    };
    check(*dark);
    Theme light = default_theme_for_appearance(WindowAppearance::Light);
    set_app_theme(t.app(), light);
    check(light);
}

TEST(EditorSetUp, LineHeightIsOneAndAHalfTimesTheFontRounded)
{
    // 13 gives 19.5 and 15 gives 22.5, and both halves go up, to 20 and 23. Rounding halves to the
    // even number would also turn 19.5 into 20 but 22.5 into 22, so the last line tells the two
    // apart.
    EXPECT_EQ(editor_line_height(13), 20);
    EXPECT_EQ(editor_line_height(14), 21);
    EXPECT_EQ(editor_line_height(15), 23);
}

// The set-up's font, size, extension and highlighter all reach the editor it returns.
TEST(EditorSetUp, KeepsEverySettingItMakes)
{
    TestApp t;
    const AppSettings defaults;
    auto editor = t->new_entity<Editor>([&] { return editor_language_support(t.app(), EditorLanguage::C); });
    const Editor& e = t->read(editor);
    EXPECT_EQ(e.font_family(), defaults.terminal.font_family);
    // Two empty names would pass the comparison above, so the default must also be a real name.
    EXPECT_FALSE(e.font_family().empty());
    EXPECT_TRUE(e.has_extension());
}

TEST(EditorSetUp, WithoutALanguagePlainTextAndStillIndents)
{
    // With no grammar there is no tree to consult, and the new line copies the four spaces of the
    // line before it.
    Typist typist(EditorLanguage::None, "    a");
    typist.type("\n");
    EXPECT_EQ(typist.text(), "    a\n    ");
    LanguageSupport support(EditorLanguage::None);
    EXPECT_TRUE(support.spans_for(primitives::Rope("int x;")).empty());
}

} // namespace
} // namespace vh::app

namespace vh::app {
namespace {

// Reaches the LanguageSupport that the editor holds as its extension. The editor's slot keeps
// ownership, so the reference is good only while that extension stays in place.
LanguageSupport& support_of(TestApp& t, const ui::Entity<Editor>& editor)
{
    auto* support = dynamic_cast<LanguageSupport*>(
        t->update_entity(editor, [](Editor& e, ui::Context<Editor>&) { return e.extension_slot().get(); }));
    EXPECT_NE(support, nullptr);
    return *support;
}

// Goes straight to the highlighter without any LanguageSupport, so no kept state can influence the
// reference. The configurations are dereferenced, so the language must have a grammar; for one
// such as Ini they are null.
std::vector<HighlightSpan> from_scratch(EditorLanguage language, std::string_view text)
{
    return run_highlighter(*build_highlight_configs(language), text);
}

} // namespace

TEST(BackgroundFirstHighlight, PlainUntilTheResultThenAppliedOnlyForTheSameText)
{
    TestApp t;
    auto scene = t.open_scene([](ui::Window&) { return ui::AnyElement(ui::div()); }, { 400, 300 });
    auto editor = t->new_entity<Editor>([&] { return editor_language_support(t.app(), EditorLanguage::C); });
    // Comes before set_text, so the first highlight of that text is already left to the
    // background.
    attach_language_support(editor, t.app());
    const std::string first = "int main(void) { return \"x\"; }\n";
    t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) { e.set_text(first, cx); });

    LanguageSupport& support = support_of(t, editor);
    EXPECT_TRUE(support.first_highlight_pending());
    EXPECT_TRUE(support.spans_for(t->read(editor).buffer.rope).empty()); // plain text first
    // Runs the app's waiting work to its end. Until then the request above returns no spans
    // instead of waiting for them.
    t.run_until_parked();
    EXPECT_FALSE(support.first_highlight_pending());
    EXPECT_EQ(support.spans_for(t->read(editor).buffer.rope), from_scratch(EditorLanguage::C, first));
    EXPECT_NE(support.tree(), nullptr);

    // A text replaced and then edited before its result arrives: the stale result is dropped and the spans match
    // the text as it stands.
    t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) {
        e.set_text("char *s = \"a\";\n", cx);
        e.set_text("int x = 1;\n", cx);
        e.set_cursor(0, cx);
        e.replace_text_in_range(std::nullopt, "static ", t.window(scene.id()), cx);
    });
    t.run_until_parked();
    EXPECT_FALSE(support.first_highlight_pending());
    std::string now = t->read(editor).text();
    EXPECT_EQ(now, "static int x = 1;\n");
    EXPECT_EQ(support.spans_for(t->read(editor).buffer.rope), from_scratch(EditorLanguage::C, now));
    // And incremental highlighting carries on from there.
    t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) {
        e.set_cursor(e.buffer.len(), cx);
        e.replace_text_in_range(std::nullopt, "/* done */\n", t.window(scene.id()), cx);
    });
    now = t->read(editor).text();
    // There is no run_until_parked after this edit: once the first highlight is in, a later edit
    // must be reflected at the very next request.
    EXPECT_EQ(support.spans_for(t->read(editor).buffer.rope), from_scratch(EditorLanguage::C, now));
}

TEST(BackgroundFirstHighlight, MarkdownShowsTheFirstScreenAtOnceAndParsesTheRestInTheBackground)
{
    TestApp t;
    auto scene = t.open_scene([](ui::Window&) { return ui::AnyElement(ui::div()); }, { 400, 300 });
    auto editor = t->new_entity<Editor>([&] { return editor_language_support(t.app(), EditorLanguage::Markdown); });
    attach_language_support(editor, t.app());
    const std::string text = long_markdown(60);
    t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) { e.set_text(text, cx); });
    LanguageSupport& support = support_of(t, editor);
    auto fresh = from_scratch(EditorLanguage::Markdown, text);
    EXPECT_EQ(support.spans_in(t->read(editor).buffer.rope, 0, 300), primitives::spans_in_range(fresh, 0, 300));
    // Has to be read before the waiting work runs, as it shows that the window was answered from a
    // partial parse.
    EXPECT_LT(support.parsed_bytes(), text.size());
    t.run_until_parked();
    EXPECT_EQ(support.parsed_bytes(), text.size());
    EXPECT_EQ(support.spans_for(t->read(editor).buffer.rope), fresh);

    // Edited before the pieces arrive: they are dropped, and the text as it stands is parsed when asked.
    t->update_entity(editor, [&](Editor& e, ui::Context<Editor>& cx) {
        e.set_text(text, cx);
        e.set_cursor(0, cx);
        e.replace_text_in_range(std::nullopt, "```\n", t.window(scene.id()), cx);
    });
    t.run_until_parked();
    std::string now = t->read(editor).text();
    EXPECT_EQ(support.spans_for(t->read(editor).buffer.rope), from_scratch(EditorLanguage::Markdown, now));
}

} // namespace vh::app
