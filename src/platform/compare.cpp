// A comparison whose time does not depend on where two texts differ, the
// same on every platform.
#include "platform/platform.h"

namespace pelmora::platform {

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Every byte is visited and the differences only accumulate: no branch
  // depends on the content. volatile keeps the compiler from ending early.
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace pelmora::platform
