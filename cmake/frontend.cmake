# Compiles the built front end into the program as a sorted table of path and
# bytes (src/http/web.h). With PELMORA_EMBED_FRONTEND the front end is built
# by npm into this build folder (never into the source tree, so that several
# build folders can build at once), and a change of any front-end source
# rebuilds it; the generated table is rewritten only when a byte changed, so
# the binary relinks only then. Without it the tree is empty: pages answer
# 404 and the API works, which is all the C++ tests need. With
# PELMORA_WEB_BUILD another build folder's front end is embedded as it is
# (the Windows build takes the Linux build's: `ninja -C build pelmora_web`).
set(PELMORA_WEB_CPP ${CMAKE_BINARY_DIR}/generated/web_files.cpp)
set(frontend_dir ${CMAKE_SOURCE_DIR}/frontend)
set(PELMORA_WEB_BUILD "" CACHE PATH
    "A build folder whose built front end (web/) is embedded instead of building one here")

if(PELMORA_WEB_BUILD)
  set(web_dir ${PELMORA_WEB_BUILD}/web)
  set(web_depends ${PELMORA_WEB_BUILD}/web.stamp)
elseif(PELMORA_EMBED_FRONTEND)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  if(NOT EXISTS ${frontend_dir}/node_modules)
    message(FATAL_ERROR "frontend/node_modules is missing: run scripts/setup.sh (or make build)")
  endif()
  set(web_dir ${CMAKE_BINARY_DIR}/web)
  set(stamp ${CMAKE_BINARY_DIR}/web.stamp)
  file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
       ${frontend_dir}/src/* ${frontend_dir}/public/* ${frontend_dir}/scripts/*)
  # Unit tests are not part of the bundle.
  list(FILTER frontend_sources EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${NPM_EXECUTABLE} run build --silent -- --outDir ${web_dir} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${frontend_dir}
    DEPENDS ${frontend_sources}
            ${frontend_dir}/index.html
            ${frontend_dir}/package.json
            ${frontend_dir}/package-lock.json
            ${frontend_dir}/tsconfig.json
            ${frontend_dir}/vite.config.ts
    COMMENT "Building the front end"
    VERBATIM)
  set(web_depends ${stamp})
  # The front end alone, for a build that embeds this one's (make windows).
  add_custom_target(pelmora_web DEPENDS ${stamp})
else()
  set(web_dir ${CMAKE_BINARY_DIR}/empty-web)
  file(MAKE_DIRECTORY ${web_dir})
  set(web_depends)
endif()

add_custom_command(
  OUTPUT ${PELMORA_WEB_CPP}
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${web_dir} -DOUTPUT=${PELMORA_WEB_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_web.cmake
  DEPENDS ${web_depends} ${CMAKE_SOURCE_DIR}/cmake/embed_web.cmake
  COMMENT "Embedding the front end"
  VERBATIM)
