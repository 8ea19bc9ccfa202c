# What the Windows build takes from the host: the header-only Boost and
# nlohmann-json through a folder of symlinks (never all of /usr/include,
# whose glibc headers break a MinGW build), and googletest compiled from
# its sources. Tests run under Wine in a private prefix.
set(host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${host_include})
foreach(folder boost nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${host_include}/${folder} SYMBOLIC)
endforeach()
add_library(pelmora_host_headers INTERFACE)
target_include_directories(pelmora_host_headers SYSTEM INTERFACE ${host_include})
add_library(Boost::headers ALIAS pelmora_host_headers)
add_library(nlohmann_json::nlohmann_json ALIAS pelmora_host_headers)

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

# Static archives only (zlib from libz-mingw-w64-dev): an import library
# would make pelmora.exe need a DLL beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# googletest defines GTest::gtest_main and GTest::gmock itself.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One Wine prefix for every test of this build folder, made before the first
# test and its server ended after the last (scripts/wine-prefix.sh).
set(PELMORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
function(pelmora_wine_test target)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${PELMORA_WINEPREFIX};WINEDEBUG=-all;TZ=America/Bogota"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
    FIXTURES_REQUIRED wine_prefix)
endfunction()
add_test(NAME wine_prefix_up COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh up
                                     ${PELMORA_WINEPREFIX})
add_test(NAME wine_prefix_down COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh down
                                       ${PELMORA_WINEPREFIX})
set_tests_properties(wine_prefix_up PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine_prefix_down PROPERTIES FIXTURES_CLEANUP wine_prefix)
