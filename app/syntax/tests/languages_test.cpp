/*
 * Checks how a language is chosen from a file path or from a typed name, and that names and enum
 * values fit together. The first two tests run tables of inputs through one lookup each, with None
 * as the answer for input that isn't recognised. The last one goes over the enum values and takes
 * a few names back through the lookup.
 */
#include "app/syntax/languages.h"

#include <gtest/gtest.h>

#include <string>

namespace vh::app {
namespace {

TEST(LanguageForPath, NamesAndExtensions)
{
    struct Case {
        std::string path;
        EditorLanguage expected;
    };
    // Whole file names such as "CMakeLists.txt" count as well as extensions, and upper or lower
    // case makes no difference. Only the last path component matters, and a trailing slash is
    // ignored: "dir/main.go/" is looked up as "main.go". Near misses such as "cmake.txt" and
    // ".envrc" must stay None.
    const Case cases[] = {
        { "README.MD", EditorLanguage::Markdown },
        { "src/main.RS", EditorLanguage::Rust },
        { "notes", EditorLanguage::None },
        { ".gitignore", EditorLanguage::None },
        { "archive.tar.gz", EditorLanguage::None },
        { "CMakeLists.txt", EditorLanguage::Cmake },
        { "/x/cmakelists.TXT", EditorLanguage::Cmake },
        { "cmake.txt", EditorLanguage::None },
        { "build.cmake", EditorLanguage::Cmake },
        { ".env", EditorLanguage::Ini },
        { ".env.local", EditorLanguage::Ini },
        { "app.env", EditorLanguage::Ini },
        { ".envrc", EditorLanguage::None },
        { "x.c++", EditorLanguage::Cpp },
        { "x.h", EditorLanguage::None },
        { "x.hh", EditorLanguage::Cpp },
        { "x.cs", EditorLanguage::CSharp },
        { "makefile", EditorLanguage::Make },
        { "Makefile", EditorLanguage::Make },
        { "GNUmakefile", EditorLanguage::Make },
        { "project.mk", EditorLanguage::Make },
        { "Dockerfile", EditorLanguage::None },
        { "/home/u/.bashrc", EditorLanguage::Bash },
        { ".zshrc", EditorLanguage::Bash },
        { ".editorconfig", EditorLanguage::Ini },
        { ".gitconfig", EditorLanguage::Ini },
        { "a/b/component.tsx", EditorLanguage::Tsx },
        { "icon.svg", EditorLanguage::Xml },
        { "build.zon", EditorLanguage::Zig },
        { "dir/", EditorLanguage::None },
        { "dir/main.go/", EditorLanguage::Go },
        { "..", EditorLanguage::None },
        { "", EditorLanguage::None },
        { "x.", EditorLanguage::None },
        { ".c", EditorLanguage::C }, // the whole name without its dots is "c"
        { std::string("caf\xe9.py"), EditorLanguage::None }, // Latin-1, not UTF-8
        { "caf\xc3\xa9.py", EditorLanguage::Python },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(language_for_path(c.path), c.expected);
    }
}

TEST(LanguageFromName, TrimsAndLowerCases)
{
    struct Case {
        std::string name;
        EditorLanguage expected;
    };
    // White space is removed from both ends, including tabs and newlines, before the lookup: " JS
    // " becomes "js". A name of spaces only is then empty and gives None.
    const Case cases[] = {
        { " JS ", EditorLanguage::Javascript },
        { "", EditorLanguage::None },
        { "   ", EditorLanguage::None },
        { "C#", EditorLanguage::CSharp },
        { "Python3", EditorLanguage::Python },
        { "markdown_inline", EditorLanguage::MarkdownInline },
        { "h", EditorLanguage::None },
        { "regex", EditorLanguage::None },
        { "\tyaml\n", EditorLanguage::Yaml },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(language_from_name(c.name), c.expected);
    }
}

TEST(LanguageName, EveryValueHasItsNameAndAnswersToIt)
{
    // Relies on the enum values running from 0 without gaps. None has an empty name, so it must
    // lie outside this range or the check would fail.
    for (int i = 0; i < editor_language_count; ++i) {
        auto language = static_cast<EditorLanguage>(i);
        SCOPED_TRACE(i);
        EXPECT_FALSE(language_name(language).empty());
    }
    EXPECT_EQ(language_name(EditorLanguage::None), "");
    EXPECT_EQ(language_name(EditorLanguage::CSharp), "c_sharp");
    // Takes the name back through the lookup, so the two directions must agree on its spelling.
    EXPECT_EQ(language_from_name(language_name(EditorLanguage::Zig)), EditorLanguage::Zig);
    EXPECT_EQ(language_from_name("markdown"), EditorLanguage::Markdown);
}

} // namespace
} // namespace vh::app
