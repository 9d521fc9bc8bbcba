// Snippet templates: "{{name}}" and "{{name:default}}" in a snippet's text mark the arguments asked for when it
// runs. Parsing yields the text to type (each placeholder replaced by its default, else its name) and the fields
// the terminal's placeholder filling lets the user step through. Pure; never fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vh::app {

struct SnippetTemplateField {
    std::string value;
    size_t start { 0 }; // characters (Unicode scalar values) into the text, end exclusive
    size_t end { 0 };
    bool operator==(const SnippetTemplateField&) const = default;
};

struct SnippetTemplate {
    std::string text;
    std::vector<SnippetTemplateField> fields; // one per distinct name, in order of first appearance
    bool operator==(const SnippetTemplate&) const = default;
};

struct TemplateText {
    std::string text;
};
struct TemplatePlaceholder {
    std::string name;
    std::optional<std::string> default_value;
};
using TemplateToken = std::variant<TemplateText, TemplatePlaceholder>;

// Appends a literal piece, merged into a trailing text token; an empty piece adds nothing.
void push_template_text(std::vector<TemplateToken>& tokens, std::string_view piece);

SnippetTemplate parse_snippet_template(std::string_view text);

} // namespace vh::app
