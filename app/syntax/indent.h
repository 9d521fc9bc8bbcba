// Automatic indentation: per-language indentation queries and line patterns, detection of the file's indentation
// unit, and the indentation a row calls for. The syntax tree it reads is the one the code editor's language support
// keeps in step with every edit (language_support.h).
#pragma once

#include "app/syntax/languages.h"

#include <string>
#include <string_view>

struct TSTree;

namespace vh::app {

// The indentation text for `row` of `text` (spaces and tabs, possibly empty), from the tree of that text when there
// is one. The tree may hold only a piece of the text that starts at the line start `tree_start` (its offsets and
// rows relative to it).
std::string suggest_indent(const TSTree* tree, EditorLanguage language, std::string_view text, uint32_t row,
                           uint64_t tree_start = 0);

// Builds the language's indentation configuration now (it is otherwise built on first use); false when its query
// failed and only line patterns, unit detection and the bracket rule apply.
bool indent_query_compiles(EditorLanguage language);

} // namespace vh::app
