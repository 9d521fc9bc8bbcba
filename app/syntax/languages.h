// The languages of the code editors: a one-byte value, the names and file extensions each answers to, and the rule
// that picks a file's language from its name. Shared by the file editor window, the highlighter and indentation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vh::app {

enum class EditorLanguage : uint8_t {
    Bash = 0,
    C = 1,
    Cmake = 2,
    CSharp = 3,
    Cpp = 4,
    Css = 5,
    Diff = 6,
    Elixir = 7,
    Go = 8,
    Html = 9,
    Ini = 10,
    Java = 11,
    Javascript = 12,
    Json = 13,
    Jsx = 14,
    Lua = 15,
    Make = 16,
    Markdown = 17,
    MarkdownInline = 18,
    Nix = 19,
    Php = 20,
    Powershell = 21,
    Python = 22,
    Ruby = 23,
    Rust = 24,
    Sql = 25,
    Swift = 26,
    Toml = 27,
    Tsx = 28,
    Typescript = 29,
    Xml = 30,
    Yaml = 31,
    Zig = 32,
    None = 255,
};

constexpr int editor_language_count = 33;

// The language's name ("bash", "c_sharp", ...): the name tree-sitter knows it by and log messages use. "" for None.
std::string_view language_name(EditorLanguage language);

// Trimmed and ASCII lower-cased, then looked up among the names and extensions; None when unknown or empty.
EditorLanguage language_from_name(std::string_view name);

// The language of a file from its last path component (whole name first, then the extension); None when unknown or
// when the name is not valid UTF-8.
EditorLanguage language_for_path(std::string_view path);

} // namespace vh::app
