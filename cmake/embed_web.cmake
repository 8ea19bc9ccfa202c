# Writes OUTPUT, a C++ file holding every file under WEB_DIR as a table of
# { path, bytes } sorted by path. Runs at build time, so that the content-hashed
# names of the latest front-end build are picked up. Each file becomes one
# byte array through a single REGEX REPLACE over its hex dump: appending byte
# by byte is quadratic and takes minutes on a megabyte.
file(GLOB_RECURSE files RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(FILTER files EXCLUDE REGEX "(^|/)\\.")
list(SORT files)

set(arrays "")
set(table "")
set(index 0)
foreach(file IN LISTS files)
  file(READ ${WEB_DIR}/${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # The trailing 0 keeps an empty file's array non-empty; it is not counted.
  string(APPEND arrays "const unsigned char f${index}[] = {${bytes}0};\n")
  string(REPLACE "\\" "\\\\" path "${file}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(APPEND table "    {\"${path}\", {reinterpret_cast<const char*>(f${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "\
// Generated at build time from the built front end. Do not edit.
#include \"server/web.h\"

namespace pelmora::server {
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

}  // namespace pelmora::server
")
# Leaving an unchanged file untouched spares the compile and the relink.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
