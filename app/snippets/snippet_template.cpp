#include "app/snippets/snippet_template.h"

#include "terminal_ui/text/text_utils.h"

#include <unordered_map>

namespace vh::app {

namespace {

size_t char_count(std::string_view text)
{
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::vector<TemplateToken> template_tokens(std::string_view rest)
{
    std::vector<TemplateToken> tokens;
    while (!rest.empty()) {
        // The one escape: "\{{" is a literal "{{".
        if (rest.starts_with("\\{{")) {
            push_template_text(tokens, "{{");
            rest.remove_prefix(3);
            continue;
        }
        if (!rest.starts_with("{{")) {
            size_t open = rest.find("{{");
            if (open == std::string_view::npos) {
                push_template_text(tokens, rest);
                return tokens;
            }
            // Stop before an escaping backslash so the next turn meets the escape.
            size_t cut = open > 0 && rest[open - 1] == '\\' ? open - 1 : open;
            push_template_text(tokens, rest.substr(0, cut));
            rest.remove_prefix(cut);
            continue;
        }
        size_t close = rest.find("}}", 2);
        if (close == std::string_view::npos) {
            push_template_text(tokens, rest);
            return tokens;
        }
        std::string_view inner = rest.substr(2, close - 2);
        rest.remove_prefix(close + 2);
        size_t colon = inner.find(':');
        std::string_view name = term_ui::trim(inner.substr(0, colon));
        std::optional<std::string> default_value;
        if (colon != std::string_view::npos) {
            std::string_view d = term_ui::trim(inner.substr(colon + 1));
            if (!d.empty())
                default_value = std::string(d);
        }
        if (name.empty()) {
            push_template_text(tokens, "{{");
            push_template_text(tokens, inner);
            push_template_text(tokens, "}}");
            continue;
        }
        tokens.push_back(TemplatePlaceholder { std::string(name), std::move(default_value) });
    }
    return tokens;
}

} // namespace

void push_template_text(std::vector<TemplateToken>& tokens, std::string_view piece)
{
    if (piece.empty())
        return;
    if (!tokens.empty())
        if (auto* last = std::get_if<TemplateText>(&tokens.back())) {
            last->text.append(piece);
            return;
        }
    tokens.push_back(TemplateText { std::string(piece) });
}

SnippetTemplate parse_snippet_template(std::string_view text)
{
    SnippetTemplate out;
    std::unordered_map<std::string, std::string> placed;
    for (auto& token : template_tokens(text)) {
        if (auto* literal = std::get_if<TemplateText>(&token)) {
            out.text.append(literal->text);
            continue;
        }
        auto& placeholder = std::get<TemplatePlaceholder>(token);
        if (auto it = placed.find(placeholder.name); it != placed.end()) {
            // A repeated name types the first occurrence's value, whatever its own default says.
            out.text.append(it->second);
            continue;
        }
        std::string value = placeholder.default_value ? *placeholder.default_value : placeholder.name;
        size_t start = char_count(out.text);
        out.text.append(value);
        size_t end = char_count(out.text);
        placed.emplace(placeholder.name, value);
        out.fields.push_back(SnippetTemplateField { std::move(value), start, end });
    }
    return out;
}

} // namespace vh::app
