# SQLite, utf8proc and libsodium, compiled from the same C sources on every
# platform so that the database engine, the case mapping of student ids and
# the sealing of requests cannot differ between builds.
# scripts/fetch-sources.sh fetches them, pinned and checked, into a cache
# folder that git ignores; this runs it once when they are missing. Each
# becomes a static library of its own, compiled once per build folder with
# the same options everywhere.
set(PELMORA_SOURCES_CACHE ${CMAKE_SOURCE_DIR}/third_party CACHE PATH
    "Where scripts/fetch-sources.sh keeps the SQLite, utf8proc and libsodium sources")

set(sqlite_dir ${PELMORA_SOURCES_CACHE}/sqlite)
set(utf8proc_dir ${PELMORA_SOURCES_CACHE}/utf8proc)
set(sodium_dir ${PELMORA_SOURCES_CACHE}/libsodium)
if(NOT EXISTS ${sqlite_dir}/sqlite3.c OR NOT EXISTS ${utf8proc_dir}/utf8proc_data.c
   OR NOT EXISTS ${sodium_dir}/include/sodium/version.h)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sources.sh
                          ${PELMORA_SOURCES_CACHE}
                  RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "scripts/fetch-sources.sh failed: the C sources of SQLite, utf8proc or libsodium are missing")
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

# X25519, ChaCha20-Poly1305 and HMAC-SHA-256 for the sealed requests and the
# device channels (src/platform/sealing.cpp), from the same sources on both
# platforms, with no configure step: the portable C of every primitive, none
# of the assembly. Not CNG on Windows: under Wine 8, BCryptDeriveKey on an
# ECDH secret fails for every KDF (STATUS_INTERNAL_ERROR), so no ECDH through
# CNG can be used there, and the Windows program is tested under Wine.
file(GLOB_RECURSE sodium_sources CONFIGURE_DEPENDS ${sodium_dir}/*.c)
add_library(pelmora_sodium STATIC ${sodium_sources})
target_compile_definitions(pelmora_sodium PUBLIC SODIUM_STATIC)
# What libsodium's configure step would find on both targets: 128-bit
# integers (the 64-bit field arithmetic of X25519 and Poly1305, about twice
# as fast as the portable 32-bit one) and, on Linux, glibc's explicit_bzero
# (else every wipe, SHA-256's at each update among them, is a byte loop;
# Windows uses SecureZeroMemory by itself).
target_compile_definitions(pelmora_sodium PRIVATE HAVE_TI_MODE)
if(NOT WIN32)
  target_compile_definitions(pelmora_sodium PRIVATE HAVE_EXPLICIT_BZERO)
endif()
target_compile_options(pelmora_sodium PRIVATE -w)
# Its own sources include their neighbours by bare name ("private/common.h").
target_include_directories(pelmora_sodium PRIVATE ${sodium_dir}/include/sodium)
target_include_directories(pelmora_sodium SYSTEM PUBLIC ${sodium_dir}/include)
target_link_libraries(pelmora_sodium PUBLIC Threads::Threads)
