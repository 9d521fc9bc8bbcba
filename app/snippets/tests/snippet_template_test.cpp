/*
 * Checks how template text is split into display text and fillable fields. A table of inputs goes
 * through parse_snippet_template, and both results are compared row by row. A second test feeds
 * the token-building step by hand to see how neighbouring literal text is joined.
 */
#include "app/snippets/snippet_template.h"

#include <gtest/gtest.h>

using namespace vh::app;

namespace {

using F = SnippetTemplateField;

TEST(SnippetTemplate, Cases)
{
    struct Case {
        const char* name;
        std::string input;
        std::string text;
        // Each field is the shown value with its start and end in the finished text, end exclusive
        // and counted in characters. "echo {{word:hello}} > {{file:out.txt}}" becomes "echo hello
        // > out.txt", so "hello" is 5 to 10 and "out.txt" 13 to 20. A two-byte letter before a
        // field moves it by one, not two.
        std::vector<F> fields;
    };
    const Case cases[] = {
        { "empty", "", "", {} },
        { "plain", "ls -la", "ls -la", {} },
        { "name only", "sudo systemctl restart {{service}}", "sudo systemctl restart service", { { "service", 23, 30 } } },
        { "trimmed name and default", "{{ host : db01 }}", "db01", { { "db01", 0, 4 } } },
        { "empty default", "{{name:}}", "name", { { "name", 0, 4 } } },
        { "blank default", "{{name:   }}", "name", { { "name", 0, 4 } } },
        { "colons in default", "{{a:b:c}}", "b:c", { { "b:c", 0, 3 } } },
        { "empty name", "{{}}", "{{}}", {} },
        { "blank name", "{{ }}", "{{ }}", {} },
        { "default without name", "{{:x}}", "{{:x}}", {} },
        { "unterminated", "{{open", "{{open", {} },
        { "unterminated at end", "abc {{", "abc {{", {} },
        { "escaped", "\\{{x}}", "{{x}}", {} },
        { "two backslashes", "\\\\{{x}}", "\\{{x}}", {} },
        { "backslash elsewhere", "a\\b {{x}}", "a\\b x", { { "x", 4, 5 } } },
        { "repeated name keeps first value", "{{a:x}} {{a:y}}", "x x", { { "x", 0, 1 } } },
        { "names are case-sensitive", "{{A}} {{a}}", "A a", { { "A", 0, 1 }, { "a", 2, 3 } } },
        { "characters not bytes", "\xC3\xA9{{x}}", "\xC3\xA9x", { { "x", 1, 2 } } },
        { "extra opening brace", "{{{a}}", "{a", { { "{a", 0, 2 } } },
        { "extra closing brace", "{{a}}}", "a}", { { "a", 0, 1 } } },
        { "line feed inside", "{{a\nb}}", "a\nb", { { "a\nb", 0, 3 } } },
        { "two fields", "echo {{word:hello}} > {{file:out.txt}}", "echo hello > out.txt",
          { { "hello", 5, 10 }, { "out.txt", 13, 20 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnippetTemplate t = parse_snippet_template(c.input);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.fields, c.fields);
    }
}

TEST(SnippetTemplate, LiteralPiecesMergeIntoOneToken)
{
    std::vector<TemplateToken> tokens;
    push_template_text(tokens, "");
    EXPECT_TRUE(tokens.empty());
    push_template_text(tokens, "a");
    push_template_text(tokens, "b");
    // The placeholder between "b" and "c" ends the run of literal text, so "c" must start a third
    // token instead of growing "ab". The empty push above must leave no token behind.
    tokens.push_back(TemplatePlaceholder { "x", std::nullopt });
    push_template_text(tokens, "c");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(std::get<TemplateText>(tokens[0]).text, "ab");
    EXPECT_EQ(std::get<TemplateText>(tokens[2]).text, "c");
}

} // namespace
