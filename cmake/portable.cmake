# The Linux program that ships runs on a plain Debian or Ubuntu machine with no
# development packages installed: what is not part of the base system (SQLite,
# utf8proc, OpenSSL's libcrypto, libstdc++ and libgcc) is linked in from its
# static archive, and only glibc stays shared. It is on by default so that the
# tests run the very program that ships. Include before the find_package calls.
option(PELMORA_PORTABLE "Link the program's libraries statically, glibc apart" ON)

if(PELMORA_PORTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # A build folder configured before found the shared objects: look again.
  foreach(found SQLite3_LIBRARY UTF8PROC_LIBRARY OPENSSL_CRYPTO_LIBRARY OPENSSL_SSL_LIBRARY)
    if(${found} MATCHES "\\.so")
      unset(${found} CACHE)
    endif()
  endforeach()
endif()

# The C++ runtime is linked in for `target` alone: test executables also link
# C++ libraries that exist only as shared objects, and two copies of the
# runtime in one process must not meet.
function(pelmora_portable_program target)
  if(PELMORA_PORTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    # Run from make test: the program needs nothing beyond glibc.
    add_test(NAME PortableProgramNeedsOnlyGlibc
             COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-portable.sh $<TARGET_FILE:${target}>)
  endif()
endfunction()
