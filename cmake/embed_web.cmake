# Writes OUTPUT, a C++ file holding every file under WEB_DIR as a table of
# { path, bytes } sorted by path. Runs at build time, so that the content-hashed
# names of the latest front-end build are picked up. Each file becomes one
# byte array through a single REGEX REPLACE over its hex dump: appending byte
# by byte is quadratic and takes minutes on a megabyte. Text files are also
# embedded gzip-compressed (by the system's gzip, without name or time, so
# the output stays the same from build to build), so that no request pays
# for compressing them.
file(GLOB_RECURSE files RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(FILTER files EXCLUDE REGEX "(^|/)\\.")
list(SORT files)

find_program(GZIP_EXECUTABLE gzip)
set(compressible "\\.(html|js|mjs|css|svg|json|txt|map|webmanifest)$")

# Appends to `arrays` the array NAME holding the bytes of FILE; their count
# goes to SIZE_VAR.
function(embed_bytes name file size_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # The trailing 0 keeps an empty file's array non-empty; it is not counted.
  set(arrays "${arrays}const unsigned char ${name}[] = {${bytes}0};\n" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()

set(arrays "")
set(table "")
set(index 0)
foreach(file IN LISTS files)
  embed_bytes(f${index} ${WEB_DIR}/${file} size)
  set(gzip "{}")
  if(GZIP_EXECUTABLE AND file MATCHES "${compressible}")
    execute_process(COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${WEB_DIR}/${file}
                    OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE gzip_status)
    if(gzip_status EQUAL 0)
      embed_bytes(g${index} ${OUTPUT}.gz gzip_size)
      if(gzip_size LESS size)
        set(gzip "{reinterpret_cast<const char*>(g${index}), ${gzip_size}}")
      endif()
    endif()
    file(REMOVE ${OUTPUT}.gz)
  endif()
  string(REPLACE "\\" "\\\\" path "${file}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(APPEND table "    {\"${path}\", {reinterpret_cast<const char*>(f${index}), ${size}}, ${gzip}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "\
// Generated at build time from the built front end. Do not edit.
#include \"http/web.h\"

namespace pelmora::http {
namespace {

${arrays}
}  // namespace

std::span<const WebFile> EmbeddedWebFiles() {
  // The last entry only keeps the array non-empty when the tree is.
  static const WebFile kFiles[] = {
${table}    {{}, {}},
  };
  return {kFiles, ${index}};
}

}  // namespace pelmora::http
")
# Leaving an unchanged file untouched spares the compile and the relink.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
