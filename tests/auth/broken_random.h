// Stand-ins for libcrypto's random source: one that fails, to see that
// nothing predictable is handed out then, and one that stalls its callers.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <condition_variable>
#include <mutex>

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

namespace pelmora::testing_support {

// Holds every caller of libcrypto's random source until Release, for as long
// as one of these lives: a test sees what other threads can do meanwhile.
class StalledRandomSource {
 public:
  StalledRandomSource() : saved_(RAND_get_rand_method()) {
    state().released = false;
    state().waiting = 0;
    saved_method() = saved_;
    RAND_set_rand_method(&kStalled);
  }
  StalledRandomSource(const StalledRandomSource&) = delete;
  StalledRandomSource& operator=(const StalledRandomSource&) = delete;
  ~StalledRandomSource() {
    Release();
    RAND_set_rand_method(saved_);
  }

  // Waits until some thread is held in the random source.
  void AwaitCaller() {
    std::unique_lock<std::mutex> lock(state().mu);
    state().changed.wait(lock, [] { return state().waiting > 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(state().mu);
    state().released = true;
    state().changed.notify_all();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable changed;
    bool released = false;
    int waiting = 0;
  };
  static State& state() {
    static State instance;
    return instance;
  }
  static const RAND_METHOD*& saved_method() {
    static const RAND_METHOD* method = nullptr;
    return method;
  }
  static int Stall(unsigned char* out, int size) {
    {
      std::unique_lock<std::mutex> lock(state().mu);
      ++state().waiting;
      state().changed.notify_all();
      state().changed.wait(lock, [] { return state().released; });
      --state().waiting;
    }
    return saved_method()->bytes(out, size);
  }
  static int Ready() { return 1; }
  static inline const RAND_METHOD kStalled = {nullptr, Stall, nullptr, nullptr, Stall, Ready};
  const RAND_METHOD* saved_;
};

}  // namespace pelmora::testing_support
