# The tree-sitter runtime and the grammars of the code editors, from the npm packages pinned in package.json.
# Generated C: compiled once, optimised, without warnings, debug information or sanitizers (the dev build's
# sanitized code links with them as with any uninstrumented C library; a sanitized -O1 -g build of the 180 MB of
# parser tables would multiply the build's time for checks on code nobody here writes).
set(vh_ts_root ${PROJECT_SOURCE_DIR}/node_modules)
if(NOT EXISTS ${vh_ts_root}/tree-sitter/vendor/tree-sitter/lib/src/lib.c)
  message(FATAL_ERROR "tree-sitter is not installed under node_modules: run scripts/setup")
endif()

# Each row: source folder of one grammar (relative to node_modules).
set(vh_ts_grammar_dirs
  tree-sitter-bash/src
  tree-sitter-c/src
  tree-sitter-c-sharp/src
  tree-sitter-cpp/src
  tree-sitter-css/src
  tree-sitter-elixir/src
  tree-sitter-go/src
  tree-sitter-html/src
  tree-sitter-java/src
  tree-sitter-javascript/src
  tree-sitter-json/src
  @tree-sitter-grammars/tree-sitter-lua/src
  tree-sitter-make/src
  @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown/src
  @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline/src
  tree-sitter-php/php/src
  tree-sitter-powershell/src
  tree-sitter-python/src
  tree-sitter-ruby/src
  tree-sitter-rust/src
  @derekstride/tree-sitter-sql/src
  tree-sitter-swift/src
  @tree-sitter-grammars/tree-sitter-toml/src
  tree-sitter-typescript/tsx/src
  tree-sitter-typescript/typescript/src
  @tree-sitter-grammars/tree-sitter-xml/xml/src
  @tree-sitter-grammars/tree-sitter-yaml/src
  @tree-sitter-grammars/tree-sitter-zig/src
)

set(vh_ts_runtime ${vh_ts_root}/tree-sitter/vendor/tree-sitter/lib)
add_library(app_syntax_grammars STATIC ${vh_ts_runtime}/src/lib.c)
set_source_files_properties(${vh_ts_runtime}/src/lib.c PROPERTIES
  INCLUDE_DIRECTORIES "${vh_ts_runtime}/src;${vh_ts_runtime}/include")
foreach(dir IN LISTS vh_ts_grammar_dirs)
  set(files ${vh_ts_root}/${dir}/parser.c)
  if(EXISTS ${vh_ts_root}/${dir}/scanner.c)
    list(APPEND files ${vh_ts_root}/${dir}/scanner.c)
  endif()
  target_sources(app_syntax_grammars PRIVATE ${files})
  # Each grammar brings its own tree_sitter/parser.h for the language version it was generated for.
  set_source_files_properties(${files} PROPERTIES INCLUDE_DIRECTORIES "${vh_ts_root}/${dir}")
endforeach()
set_target_properties(app_syntax_grammars PROPERTIES
  COMPILE_OPTIONS "" C_STANDARD 11 C_EXTENSIONS ON POSITION_INDEPENDENT_CODE OFF)
target_compile_options(app_syntax_grammars PRIVATE -O2 -g0 -w)
target_compile_definitions(app_syntax_grammars PRIVATE _DEFAULT_SOURCE)
target_include_directories(app_syntax_grammars SYSTEM PUBLIC ${vh_ts_runtime}/include)
