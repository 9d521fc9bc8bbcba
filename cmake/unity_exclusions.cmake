# Library files compiled alone when VH_UNITY_LIBRARIES batches the rest: each defines a file-scope name (a log target,
# a helper in an anonymous namespace, a type) that another file of its library defines too. One entry per file:
# "<target> <path from the repository root>"; a path starting with "build:" is a generated file under the build tree.
# Read by the top CMakeLists.txt once every target exists.
set(VH_UNITY_EXCLUSIONS
  "vornhale_core_ssh vornhale_core/ssh/connection.cpp"
  "vornhale_core_ssh vornhale_core/ssh/sftp_client.cpp"
  "vornhale_core_ssh vornhale_core/ssh/sftp_dispatcher.cpp"
  "terminal_ui_runtime terminal_ui/runtime/query_reply.cpp"
  "terminal_ui_view terminal_ui/view/find.cpp"
  "primitives_scroll primitives/scroll/scroll_area.cpp"
  "primitives_text primitives/text/text_area.cpp"
  "primitives_text primitives/text/text_area_element.cpp"
  "auto_update_updater auto_update/updater/signer_check.cpp"
  "app_accounts app/accounts/avatar_cache.cpp"
  "app_assets build:app/assets/embedded_themes.cpp"
  "app_auth_screens app/auth_screens/signin_screen.cpp"
  "app_hosts_view app/hosts/host_tabs.cpp"
  "app_keybindings app/keybindings/settings_pages.cpp"
  "app_keychain_views app/keychain/install_hosts_dialog.cpp"
  "app_palette app/palette/palette_root.cpp"
  "app_sftp app/sftp/remote_ops.cpp"
  "app_ssh_view app/ssh_view/ssh_terminal_view.cpp"
  "app_storage app/storage/privacy_state.cpp"
  "app_syntax app/syntax/indent.cpp"
  "app_terminal app/terminal/tab_openers.cpp"
  "app_vault app/vault/vault_store.cpp"
  "app_workspace app/workspace/conflict_dialog.cpp"
  "app_workspace app/workspace/unlock_account_dialog.cpp"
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
