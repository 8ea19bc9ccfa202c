// Names that may be used once: the encapsulated keys of the sealed requests
// already opened, so that a sealed request recorded on the air and sent again
// is refused before it does anything a second time (a sign-in that would open
// yet another session, a booth's hello that would push out its channels).
// Bounded: past the capacity the oldest name is forgotten, which lets only a
// very old recording through, and that still proves nothing it did not prove
// the first time.
//
// Thread safety: every member may be called from any thread at once.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace pelmora::api {

class Once {
 public:
  explicit Once(size_t capacity) : capacity_(capacity) {}
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  // True the first time `name` is offered, false ever after (while it is
  // remembered).
  bool First(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!used_.insert(name).second) return false;
    order_.push_back(name);
    if (order_.size() > capacity_) {
      used_.erase(order_.front());
      order_.pop_front();
    }
    return true;
  }

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::unordered_set<std::string> used_;  // GUARDED_BY(mu_)
  std::deque<std::string> order_;         // GUARDED_BY(mu_), oldest first
};

}  // namespace pelmora::api
