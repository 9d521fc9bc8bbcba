# Library files compiled alone when VH_UNITY_LIBRARIES batches the rest: each defines a file-scope name (a log target,
# a helper in an anonymous namespace, a type) that another file of its library defines too. One entry per file:
# "<target> <path from the repository root>"; a path starting with "build:" is a generated file under the build tree.
# Read by the top CMakeLists.txt once every target exists.
set(VH_UNITY_EXCLUSIONS
  "app_assets build:app/assets/embedded_themes.cpp"
)

function(vh_apply_unity_exclusions)
  foreach(entry IN LISTS VH_UNITY_EXCLUSIONS)
    separate_arguments(parts UNIX_COMMAND "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 path)
    if(NOT TARGET ${target})
      continue()
    endif()
    if(path MATCHES "^build:(.*)")
      set(file "${PROJECT_BINARY_DIR}/${CMAKE_MATCH_1}")
    else()
      set(file "${PROJECT_SOURCE_DIR}/${path}")
    endif()
    set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
