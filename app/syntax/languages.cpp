/*
 * Turns language values into names, and names, extensions or file paths into language values,
 * through one constant table whose row position is the numeric value of the enum. A path is cut
 * down to its last component, which is tried as a whole name first and then by its extension; both
 * tries go through the same trimming and lower-casing lookup. Whatever finds no row comes back as
 * None, or as an empty name.
 */
#include "app/syntax/languages.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vh::app {
namespace {

// `name` is what language_name returns, while lookups search `names` alone, so "csharp" is found
// but "c_sharp" is not.
struct LanguageRow {
    std::string_view name;
    std::vector<std::string_view> names;
};

// Indexed by the language value.
const std::array<LanguageRow, editor_language_count>& language_rows()
{
    // Rows must stay in enum order, since the index is cast straight to EditorLanguage and back:
    // Bash is row 0, Zig row 32. A row left out would still compile, shifting the later ones and
    // leaving an empty row at the end. Entries must be lower case, because a lookup lower-cases
    // just the text it is given.
    static const std::array<LanguageRow, editor_language_count> rows { {
        { "bash",
          { "sh", "zsh", "ksh", "bash", "shell", "zshrc", "bashrc", "zshenv", "zlogin", "profile", "zprofile",
            "bash_login", "bash_logout", "bash_profile", "bash_aliases" } },
        { "c", { "c" } },
        { "cmake", { "cmake" } },
        { "c_sharp", { "cs", "c#", "csharp" } },
        { "cpp", { "cc", "hh", "cpp", "cxx", "hpp", "hxx", "c++" } },
        { "css", { "css" } },
        { "diff", { "diff", "patch" } },
        { "elixir", { "ex", "exs", "elixir" } },
        { "go", { "go", "golang" } },
        { "html", { "htm", "html" } },
        { "ini",
          { "ini", "cfg", "cnf", "env", "conf", "flake8", "desktop", "service", "pylintrc", "gitconfig", "gitmodules",
            "coveragerc", "editorconfig" } },
        { "java", { "java" } },
        { "javascript", { "js", "mjs", "cjs", "javascript" } },
        { "json", { "json", "jsonc" } },
        { "jsx", { "jsx" } },
        { "lua", { "lua" } },
        { "make", { "mk", "make", "makefile", "gnumakefile" } },
        { "markdown", { "md", "markdown" } },
        { "markdown_inline", { "markdown_inline" } },
        { "nix", { "nix" } },
        { "php", { "php", "php3", "php4", "php5", "phps", "phtml" } },
        { "powershell", { "ps1", "psm1", "psd1", "pwsh", "powershell" } },
        { "python", { "py", "pyi", "python", "python3" } },
        { "ruby", { "rb", "rake", "ruby" } },
        { "rust", { "rs", "rust" } },
        { "sql", { "sql" } },
        { "swift", { "swift" } },
        { "toml", { "toml" } },
        { "tsx", { "tsx" } },
        { "typescript", { "ts", "mts", "cts", "typescript" } },
        { "xml", { "xml", "svg", "xsl", "xslt" } },
        { "yaml", { "yml", "yaml" } },
        { "zig", { "zig", "zon" } },
    } };
    return rows;
}

// Changes the bytes A to Z alone, so the bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool valid_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length; 0 marks a stray continuation byte or an
        // impossible lead such as 0xFF.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF have well-shaped bytes but are still
        // invalid: 0xC0 0x80 decodes to 0, below the two-byte minimum of 0x80.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

} // namespace

std::string_view language_name(EditorLanguage language)
{
    auto index = static_cast<size_t>(language);
    // None is 255, past the 33 rows, so it leaves here with an empty name.
    if (index >= language_rows().size())
        return {};
    return language_rows()[index].name;
}

EditorLanguage language_from_name(std::string_view name)
{
    while (!name.empty() && is_space(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && is_space(name.back()))
        name.remove_suffix(1);
    if (name.empty())
        return EditorLanguage::None;
    std::string lower = ascii_lower(name);
    const auto& rows = language_rows();
    // The first row listing the name wins, so an alias repeated in a later row would have no
    // effect there.
    for (size_t i = 0; i < rows.size(); ++i)
        if (std::ranges::find(rows[i].names, std::string_view(lower)) != rows[i].names.end())
            return static_cast<EditorLanguage>(i);
    return EditorLanguage::None;
}

EditorLanguage language_for_path(std::string_view path)
{
    // The last component (trailing separators do not count); "." and ".." name no file.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (file.empty() || file == "." || file == ".." || !valid_utf8(file))
        return EditorLanguage::None;

    std::string lower = ascii_lower(file);
    if (lower == "cmakelists.txt")
        return EditorLanguage::Cmake;

    // Without its leading dots ".bashrc" is found as "bashrc"; "Makefile" is found here too,
    // having no extension to go by.
    std::string_view undotted = lower;
    while (!undotted.empty() && undotted.front() == '.')
        undotted.remove_prefix(1);
    if (auto by_name = language_from_name(undotted); by_name != EditorLanguage::None)
        return by_name;

    // ".env.local" needs this rule: "env.local" is in no row, and neither is its extension
    // "local".
    if (lower.size() > 4 && lower.starts_with(".env."))
        return EditorLanguage::Ini;

    // The last dot counts, so "a.test.ts" is looked up as "ts". A dot at position 0 starts a
    // hidden name, not an extension, and that name was already tried above.
    auto dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return EditorLanguage::None;
    return language_from_name(file.substr(dot + 1));
}

} // namespace vh::app
