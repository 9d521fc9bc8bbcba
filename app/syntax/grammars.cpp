/*
 * Maps an editor language to its linked-in tree-sitter parser and to the query texts that colour
 * it. The query files are read from data embedded in the program, joined in an order that decides
 * which pattern wins, and cleaned of captures that carry no colour. grammar_for and
 * highlight_queries_for switch over the same languages and must stay in step: the node names in a
 * query have to exist in the grammar it is compiled against.
 */
#include "app/syntax/grammars.h"

#include "app/assets/embedded_file.h"

#include <tree_sitter/api.h>

#include <span>

extern "C" {
// The generated parsers are C code, so these declarations need C linkage to link.
const TSLanguage* tree_sitter_bash();
const TSLanguage* tree_sitter_c();
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_cpp();
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_elixir();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_json();
const TSLanguage* tree_sitter_lua();
const TSLanguage* tree_sitter_make();
const TSLanguage* tree_sitter_markdown();
const TSLanguage* tree_sitter_markdown_inline();
const TSLanguage* tree_sitter_php();
const TSLanguage* tree_sitter_powershell();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_ruby();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_sql();
const TSLanguage* tree_sitter_swift();
const TSLanguage* tree_sitter_toml();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_xml();
const TSLanguage* tree_sitter_yaml();
const TSLanguage* tree_sitter_zig();
}

namespace vh::embedded {
std::span<const EmbeddedFile> syntax_queries();
}

namespace vh::app {

// The returned language is static data of the linked parser; nobody frees it.
const TSLanguage* grammar_for(EditorLanguage language)
{
    using L = EditorLanguage;
    switch (language) {
    case L::Bash: return tree_sitter_bash();
    case L::C: return tree_sitter_c();
    case L::CSharp: return tree_sitter_c_sharp();
    case L::Cpp: return tree_sitter_cpp();
    case L::Css: return tree_sitter_css();
    case L::Elixir: return tree_sitter_elixir();
    case L::Go: return tree_sitter_go();
    case L::Html: return tree_sitter_html();
    case L::Java: return tree_sitter_java();
    // The javascript grammar parses JSX itself, so both share it and differ only in their
    // highlight queries.
    case L::Javascript:
    case L::Jsx: return tree_sitter_javascript();
    case L::Json: return tree_sitter_json();
    case L::Lua: return tree_sitter_lua();
    case L::Make: return tree_sitter_make();
    case L::Markdown: return tree_sitter_markdown();
    case L::MarkdownInline: return tree_sitter_markdown_inline();
    case L::Php: return tree_sitter_php();
    case L::Powershell: return tree_sitter_powershell();
    case L::Python: return tree_sitter_python();
    case L::Ruby: return tree_sitter_ruby();
    case L::Rust: return tree_sitter_rust();
    case L::Sql: return tree_sitter_sql();
    case L::Swift: return tree_sitter_swift();
    case L::Toml: return tree_sitter_toml();
    case L::Tsx: return tree_sitter_tsx();
    case L::Typescript: return tree_sitter_typescript();
    case L::Xml: return tree_sitter_xml();
    case L::Yaml: return tree_sitter_yaml();
    case L::Zig: return tree_sitter_zig();
    // These languages have no parser here. They are listed one by one, without a default case, so
    // that a compiler can warn when a new enumerator is forgotten.
    case L::Cmake:
    case L::Diff:
    case L::Ini:
    case L::Nix:
    case L::None: return nullptr;
    }
    // Reached only by a value that is not an enumerator.
    return nullptr;
}

std::string_view grammar_query_file(std::string_view path)
{
    // The result is a view into the embedded bytes, not a copy, and is not null-terminated. A path
    // that is not embedded gives an empty view, so a mistyped path shows up as an empty query and
    // not as an error here.
    auto bytes = find_embedded(embedded::syntax_queries(), path);
    if (!bytes)
        return {};
    return { reinterpret_cast<const char*>(bytes->data()), bytes->size() };
}

namespace {

// The newline between files keeps a last line without a line break, such as a `;` comment, from
// swallowing the first pattern of the next file. A missing file adds nothing but its separator.
std::string joined(std::initializer_list<std::string_view> paths)
{
    std::string out;
    bool first = true;
    for (auto path : paths) {
        if (!first)
            out += '\n';
        out += grammar_query_file(path);
        first = false;
    }
    return out;
}

// The search resumes at the erased position, not after it, so occurrences that follow directly are
// found too. `what` must not be empty: an empty needle is found at once every time and the loop
// would not end.
void erase_all(std::string& text, std::string_view what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

constexpr std::string_view js_hl = "tree-sitter-javascript/queries/highlights.scm";
constexpr std::string_view jsx_hl = "tree-sitter-javascript/queries/highlights-jsx.scm";
constexpr std::string_view js_inj = "tree-sitter-javascript/queries/injections.scm";
constexpr std::string_view js_loc = "tree-sitter-javascript/queries/locals.scm";
constexpr std::string_view ts_hl = "tree-sitter-typescript/queries/highlights.scm";
constexpr std::string_view ts_loc = "tree-sitter-typescript/queries/locals.scm";

} // namespace

// Order inside q.highlights matters. When several patterns colour the same node the highlighter
// keeps the last one, so general files come first and more specific ones after them. A language
// without a case body of its own returns three empty texts.
HighlightQueries highlight_queries_for(EditorLanguage language)
{
    using L = EditorLanguage;
    HighlightQueries q;
    // Covers packages that keep queries/highlights.scm at their root; xml and the two markdown
    // grammars nest theirs deeper and spell out the path.
    auto hl = [](std::string_view package) { return std::string(package) + "/queries/highlights.scm"; };
    switch (language) {
    case L::Bash: q.highlights = joined({ hl("tree-sitter-bash") }); break;
    case L::C: q.highlights = joined({ hl("tree-sitter-c") }); break;
    case L::CSharp: q.highlights = joined({ hl("tree-sitter-c-sharp") }); break;
    case L::Css: q.highlights = joined({ hl("tree-sitter-css") }); break;
    case L::Go: q.highlights = joined({ hl("tree-sitter-go") }); break;
    case L::Java: q.highlights = joined({ hl("tree-sitter-java") }); break;
    case L::Make: q.highlights = joined({ hl("tree-sitter-make") }); break;
    case L::Powershell: q.highlights = joined({ hl("tree-sitter-powershell") }); break;
    case L::Python: q.highlights = joined({ hl("tree-sitter-python") }); break;
    case L::Sql: q.highlights = joined({ hl("@derekstride/tree-sitter-sql") }); break;
    case L::Toml: q.highlights = joined({ hl("@tree-sitter-grammars/tree-sitter-toml") }); break;
    case L::Xml: q.highlights = joined({ "@tree-sitter-grammars/tree-sitter-xml/queries/xml/highlights.scm" }); break;
    case L::Yaml: q.highlights = joined({ hl("@tree-sitter-grammars/tree-sitter-yaml") }); break;
    // The C++ file only adds to the C one, so both are needed, with C++ last to override shared
    // nodes.
    case L::Cpp: q.highlights = joined({ hl("tree-sitter-c"), hl("tree-sitter-cpp") }); break;
    case L::Elixir:
        q.highlights = joined({ hl("tree-sitter-elixir") });
        q.injections = joined({ "tree-sitter-elixir/queries/injections.scm" });
        break;
    case L::Html:
        q.highlights = joined({ hl("tree-sitter-html") });
        q.injections = joined({ "tree-sitter-html/queries/injections.scm" });
        break;
    case L::Javascript:
        q.highlights = joined({ js_hl });
        q.injections = joined({ js_inj });
        q.locals = joined({ js_loc });
        break;
    case L::Json:
        // Appended last so that a key such as "name" in {"name": 1} takes the key colour and not
        // that of an ordinary string. The leading newline separates it from the file's last line.
        q.highlights = joined({ hl("tree-sitter-json") }) + "\n(pair key: (_) @string.special.key)";
        break;
    case L::Jsx:
        q.highlights = joined({ js_hl, jsx_hl });
        q.injections = joined({ js_inj });
        q.locals = joined({ js_loc });
        break;
    case L::Lua:
        q.highlights = joined({ hl("@tree-sitter-grammars/tree-sitter-lua") });
        q.injections = joined({ "@tree-sitter-grammars/tree-sitter-lua/queries/injections.scm" });
        q.locals = joined({ "@tree-sitter-grammars/tree-sitter-lua/queries/locals.scm" });
        break;
    case L::Markdown:
        q.highlights = joined({ "@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown/queries/highlights.scm" });
        q.injections = joined({ "@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown/queries/injections.scm" });
        break;
    case L::MarkdownInline:
        q.highlights = joined(
            { "@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline/queries/highlights.scm" });
        q.injections = joined(
            { "@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline/queries/injections.scm" });
        break;
    case L::Php:
        q.highlights = joined({ hl("tree-sitter-php") });
        q.injections = joined({ "tree-sitter-php/queries/injections.scm" });
        break;
    case L::Ruby:
        q.highlights = joined({ hl("tree-sitter-ruby") });
        q.locals = joined({ "tree-sitter-ruby/queries/locals.scm" });
        break;
    case L::Rust:
        // These literal patterns stand after the grammar's own so that they win for the same node.
        q.highlights = joined({ hl("tree-sitter-rust") })
            + "\n(integer_literal) @number\n(float_literal) @number\n(boolean_literal) @boolean";
        q.injections = joined({ "tree-sitter-rust/queries/injections.scm" });
        break;
    case L::Swift:
        q.highlights = joined({ hl("tree-sitter-swift") });
        q.injections = joined({ "tree-sitter-swift/queries/injections.scm" });
        q.locals = joined({ "tree-sitter-swift/queries/locals.scm" });
        break;
    case L::Tsx:
        // Three layers of patterns: javascript, its JSX additions, then the typescript ones, which
        // win on a shared node.
        q.highlights = joined({ js_hl, jsx_hl, ts_hl });
        q.injections = joined({ js_inj });
        q.locals = joined({ js_loc, ts_loc });
        break;
    case L::Typescript:
        // The JSX file is left out because the plain typescript grammar has no JSX nodes, and one
        // unknown node name makes the whole query fail to compile.
        q.highlights = joined({ js_hl, ts_hl });
        q.injections = joined({ js_inj });
        q.locals = joined({ js_loc, ts_loc });
        break;
    case L::Zig:
        q.highlights = joined({ hl("@tree-sitter-grammars/tree-sitter-zig") });
        q.injections = joined({ "@tree-sitter-grammars/tree-sitter-zig/queries/injections.scm" });
        break;
    case L::Cmake:
    case L::Diff:
    case L::Ini:
    case L::Nix:
    case L::None: break;
    }
    // These spell-checking marks sit behind a real capture, as in "(comment) @comment @spell".
    // They name no colour, and since the last capture on a node wins, leaving them in would
    // replace the comment's colour with none. The leading space goes too, which leaves "(comment)
    // @comment".
    erase_all(q.highlights, " @spell");
    erase_all(q.highlights, " @nospell");
    return q;
}

} // namespace vh::app
