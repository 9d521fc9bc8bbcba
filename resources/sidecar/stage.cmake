# Build-time staging of the sidecar resources: cmake -DSOURCE_DIR=... -DRESOURCES_DIR=... -P stage.cmake
# Links point into node_modules (installed by scripts/setup from package-lock.json); the script is copied.
set(bun_src ${SOURCE_DIR}/node_modules/@oven/bun-linux-x64/bin/bun)
set(specs_src ${SOURCE_DIR}/node_modules/@withfig/autocomplete/build)

file(MAKE_DIRECTORY ${RESOURCES_DIR}/bun ${RESOURCES_DIR}/autocomplete)
file(COPY_FILE ${SOURCE_DIR}/resources/sidecar/sidecar.mjs ${RESOURCES_DIR}/autocomplete/sidecar.mjs ONLY_IF_DIFFERENT)

if(EXISTS ${bun_src})
  file(CREATE_LINK ${bun_src} ${RESOURCES_DIR}/bun/bun SYMBOLIC)
else()
  message(WARNING "Bun is not installed (run scripts/setup); completion has no runtime")
endif()

if(IS_DIRECTORY ${specs_src})
  file(GLOB entries RELATIVE ${specs_src} ${specs_src}/*)
  foreach(entry IN LISTS entries)
    if(NOT EXISTS ${RESOURCES_DIR}/autocomplete/${entry})
      file(CREATE_LINK ${specs_src}/${entry} ${RESOURCES_DIR}/autocomplete/${entry} SYMBOLIC)
    endif()
  endforeach()
else()
  message(WARNING "The completion specs are not installed (run scripts/setup)")
endif()
