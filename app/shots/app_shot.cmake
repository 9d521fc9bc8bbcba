# app_shot(name): the example program `name`, which app/shots/ builds into app_shots with the others, as a link of
# that name in the component's build folder, where its own executable used to be. Tests run the program by that path
# (${CMAKE_CURRENT_BINARY_DIR}/name), and building the path builds app_shots and the link. The target that puts the
# link in `all` is `name_link`: Ninja's alias of a target `name` in this folder would be that same path.
function(app_shot name)
  set(link ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${link}
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:app_shots> ${link}
    DEPENDS app_shots
    COMMENT "Linking ${name} to app_shots")
  add_custom_target(${name}_link ALL DEPENDS ${link})
endfunction()
