# The Linux program that ships runs on any x86-64 Linux, whatever C library
# the machine has (an older glibc, as on Ubuntu 22.04 or Debian 11, or none
# that we know): it is linked fully statically, glibc included, so that it
# needs neither the system's dynamic loader nor any shared library. It is on
# by default so that the tests run the very program that ships. Include
# before the find_package calls.
option(PELMORA_PORTABLE "Link the program fully statically, glibc included" ON)

if(PELMORA_PORTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # A build folder configured before found the shared objects: look again.
  foreach(found SQLite3_LIBRARY UTF8PROC_LIBRARY OPENSSL_CRYPTO_LIBRARY OPENSSL_SSL_LIBRARY
                ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE)
    if(${found} MATCHES "\\.so")
      unset(${found} CACHE)
    endif()
  endforeach()
endif()

# Only `target` is linked statically: test executables also link C++
# libraries that exist only as shared objects (googletest), and so stay
# dynamic.
function(pelmora_portable_program target)
  if(PELMORA_PORTABLE AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # A static PIE: no loader, yet the program's code still lands at a
    # random address on every start, as a dynamic PIE's would.
    target_link_options(${target} PRIVATE -static-pie -pthread)
    # libcrypto.a holds code that calls dlopen and the resolver, for which
    # glibc makes the linker warn in a static link; the program never runs
    # it. The launcher drops those warnings alone (scripts/static-link.sh).
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
                 "bash ${CMAKE_SOURCE_DIR}/scripts/static-link.sh")
    # Run from make test: the program needs no dynamic loader, no shared library.
    add_test(NAME PortableProgramIsStatic
             COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-portable.sh $<TARGET_FILE:${target}>)
  endif()
endfunction()
