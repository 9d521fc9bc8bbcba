// The tree-sitter grammars compiled into the program and their query files, by editor language.
#pragma once

#include "app/syntax/languages.h"

#include <string>
#include <string_view>

struct TSLanguage;

namespace vh::app {

// The grammar a language parses with (javascript and jsx share one); nullptr for the languages without one.
const TSLanguage* grammar_for(EditorLanguage language);

// A query file of a grammar package, by its path under the installed packages ("tree-sitter-c/queries/
// highlights.scm"); empty when the program does not carry it.
std::string_view grammar_query_file(std::string_view path);

// The three query texts of a language's highlighting, assembled from its grammar's files (and the json and rust
// additions), " @spell" and " @nospell" removed from the highlights.
struct HighlightQueries {
    std::string highlights;
    std::string injections;
    std::string locals;
};
HighlightQueries highlight_queries_for(EditorLanguage language);

} // namespace vh::app
