# The front end is built with Vite into the build folder, and its output becomes the asset table
# compiled into the program (brotli-compressed by tools/embed_assets). Nothing is served from disk.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(VASK_FRONTEND_DIR "${CMAKE_SOURCE_DIR}/frontend")
set(VASK_FRONTEND_OUT "${CMAKE_BINARY_DIR}/frontend-dist")
set(VASK_FRONTEND_STAMP "${CMAKE_BINARY_DIR}/frontend-dist.stamp")
set(VASK_ASSET_TABLE "${CMAKE_BINARY_DIR}/generated/manifest/asset_table.cpp")
set(VASK_INJECTED_SCRIPT "${CMAKE_SOURCE_DIR}/src/shell/bridge_script.js")

file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
    "${VASK_FRONTEND_DIR}/src/*" "${VASK_FRONTEND_DIR}/public/*" "${VASK_FRONTEND_DIR}/build-tools/*")
set(frontend_inputs ${frontend_sources}
    "${VASK_FRONTEND_DIR}/index.html" "${VASK_FRONTEND_DIR}/package.json" "${VASK_FRONTEND_DIR}/package-lock.json"
    "${VASK_FRONTEND_DIR}/vite.config.ts" "${VASK_FRONTEND_DIR}/tsconfig.json")

add_custom_command(
    OUTPUT "${VASK_FRONTEND_STAMP}"
    COMMAND ${CMAKE_COMMAND} -DNPM=${NPM_EXECUTABLE} -DFRONTEND_DIR=${VASK_FRONTEND_DIR}
            -DOUT_DIR=${VASK_FRONTEND_OUT} -DSTAMP=${VASK_FRONTEND_STAMP}
            -DGAME_WEB_DOMAIN=${VASK_GAME_WEB_DOMAIN}
            -P "${CMAKE_SOURCE_DIR}/cmake/BuildFrontend.cmake"
    DEPENDS ${frontend_inputs} "${CMAKE_SOURCE_DIR}/cmake/BuildFrontend.cmake"
    COMMENT "Building the front end with Vite"
    VERBATIM)

add_custom_command(
    OUTPUT "${VASK_ASSET_TABLE}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/manifest"
    COMMAND embed_assets "${VASK_FRONTEND_OUT}" "${VASK_INJECTED_SCRIPT}" "${VASK_ASSET_TABLE}"
    DEPENDS "${VASK_FRONTEND_STAMP}" "${VASK_INJECTED_SCRIPT}" embed_assets
    COMMENT "Embedding the front end"
    VERBATIM)
add_custom_target(vask_frontend DEPENDS "${VASK_ASSET_TABLE}")
