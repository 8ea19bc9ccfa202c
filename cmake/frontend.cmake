# Compiles the built front end (frontend/dist) into the program as a sorted
# table of path and bytes. With PELMORA_EMBED_FRONTEND the front end is built
# by npm first, and any change under frontend/src rebuilds the binary.
set(PELMORA_WEB_CPP ${CMAKE_BINARY_DIR}/generated/web_files.cpp)
set(frontend_dir ${CMAKE_SOURCE_DIR}/frontend)
set(stamp ${frontend_dir}/dist/.stamp)

if(PELMORA_EMBED_FRONTEND)
  file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
       ${frontend_dir}/src/* ${frontend_dir}/public/*)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND npm run build --silent
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${frontend_dir}
    DEPENDS ${frontend_sources} ${frontend_dir}/index.html ${frontend_dir}/package.json
            ${frontend_dir}/vite.config.ts
    COMMENT "Building the front end"
    VERBATIM)
  set(web_dir ${frontend_dir}/dist)
  set(web_depends ${stamp})
else()
  # An empty tree: the server then answers 404 for pages, the API works.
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
