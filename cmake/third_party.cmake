# SQLite and utf8proc, compiled from the same C sources on every platform so
# that the database engine and the case mapping of student ids cannot differ
# between builds. scripts/fetch-sources.sh fetches them, pinned and checked,
# into a cache folder that git ignores; this runs it once when they are
# missing. Each becomes a static library of its own, compiled once per build
# folder with the same options everywhere.
set(PELMORA_SOURCES_CACHE ${CMAKE_SOURCE_DIR}/third_party CACHE PATH
    "Where scripts/fetch-sources.sh keeps the SQLite and utf8proc sources")

set(sqlite_dir ${PELMORA_SOURCES_CACHE}/sqlite)
set(utf8proc_dir ${PELMORA_SOURCES_CACHE}/utf8proc)
if(NOT EXISTS ${sqlite_dir}/sqlite3.c OR NOT EXISTS ${utf8proc_dir}/utf8proc_data.c)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sources.sh
                          ${PELMORA_SOURCES_CACHE}
                  RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "scripts/fetch-sources.sh failed: the C sources of SQLite and utf8proc are missing")
  endif()
endif()

# Threads guarded by SQLite itself (we share one connection under our own
# lock as well); no extension loading, which we never use and which would
# pull in the dynamic loader.
add_library(pelmora_sqlite STATIC ${sqlite_dir}/sqlite3.c)
target_compile_definitions(pelmora_sqlite
  PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION=1 SQLITE_DEFAULT_SYNCHRONOUS=2
          SQLITE_DEFAULT_WAL_SYNCHRONOUS=2)
target_compile_options(pelmora_sqlite PRIVATE -w)
target_include_directories(pelmora_sqlite SYSTEM PUBLIC ${sqlite_dir})
target_link_libraries(pelmora_sqlite PUBLIC Threads::Threads)
if(NOT WIN32)
  target_link_libraries(pelmora_sqlite PUBLIC m)
endif()

add_library(pelmora_utf8proc STATIC ${utf8proc_dir}/utf8proc.c)
target_compile_definitions(pelmora_utf8proc PUBLIC UTF8PROC_STATIC)
target_compile_options(pelmora_utf8proc PRIVATE -w)
target_include_directories(pelmora_utf8proc SYSTEM PUBLIC ${utf8proc_dir})
