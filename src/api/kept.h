// A value kept while the store's generation holds, made by one request at a
// time: requests that need it while it is being made wait for it instead of
// making it again, so that a burst after a change (every booth after the
// opening, every panel after the close) costs one load, not one each.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace pelmora::api {

template <typename T>
class Kept {
 public:
  // What a maker returns: the value and the generation it was read under.
  using Made = std::pair<uint64_t, std::shared_ptr<const T>>;

  // The value kept for `generation`, or the one `make` makes now (kept
  // under the generation it reports). `make` runs without any lock held.
  template <typename Make>
  std::shared_ptr<const T> Get(uint64_t generation, Make make) {
    std::unique_lock<std::mutex> lock(mu_);
    made_.wait(lock, [&] { return !making_ || (value_ && generation_ == generation); });
    if (value_ && generation_ == generation) return value_;
    making_ = true;
    lock.unlock();
    Made made;
    {
      Done done(*this, made);
      made = make();
    }
    return made.second;
  }

 private:
  // Keeps what was made, ends the making and wakes the waiters; when `make`
  // throws, nothing is kept and the waiters make it themselves.
  class Done {
   public:
    Done(Kept& kept, const Made& made) : kept_(kept), made_(made) {}
    Done(const Done&) = delete;
    Done& operator=(const Done&) = delete;
    ~Done() {
      {
        std::lock_guard<std::mutex> lock(kept_.mu_);
        if (made_.second && made_.first >= kept_.generation_) {
          kept_.generation_ = made_.first;
          kept_.value_ = made_.second;
        }
        kept_.making_ = false;
      }
      kept_.made_.notify_all();
    }

   private:
    Kept& kept_;
    const Made& made_;
  };

  std::mutex mu_;  // guards the fields below only; never held while making
  std::condition_variable made_;
  bool making_ = false;
  uint64_t generation_ = 0;
  std::shared_ptr<const T> value_;
};

}  // namespace pelmora::api
