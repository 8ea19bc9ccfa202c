// Makes libcrypto's random source fail for as long as one of these lives, to
// see that nothing predictable is handed out then.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

namespace pelmora::testing_support {

class BrokenRandomSource {
 public:
  BrokenRandomSource() : saved_(RAND_get_rand_method()) { RAND_set_rand_method(&kFailing); }
  BrokenRandomSource(const BrokenRandomSource&) = delete;
  BrokenRandomSource& operator=(const BrokenRandomSource&) = delete;
  ~BrokenRandomSource() { RAND_set_rand_method(saved_); }

 private:
  static int Fail(unsigned char*, int) { return 0; }
  static int NotReady() { return 0; }
  static inline const RAND_METHOD kFailing = {nullptr, Fail, nullptr, nullptr, Fail, NotReady};
  const RAND_METHOD* saved_;
};

}  // namespace pelmora::testing_support
