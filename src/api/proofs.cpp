/*
 * Maps each request object to its current proof; nested scopes for one request must end in reverse
 * order, since each puts back what it found.
 */
#include "api/proofs.h"

#include <utility>

namespace pelmora::api {

Proofs::Scope::Scope(Proofs& proofs, const http::Request& request, Proof proof)
    : proofs_(proofs), request_(request) {
  std::lock_guard<std::mutex> lock(proofs_.mu_);
  auto [entry, added] = proofs_.held_.try_emplace(&request_, proof);
  // try_emplace was given a copy, so `proof` is still intact to move here.
  if (!added) {
    before_ = std::move(entry->second);
    entry->second = std::move(proof);
  }
}

Proofs::Scope::~Scope() {
  std::lock_guard<std::mutex> lock(proofs_.mu_);
  if (before_) {
    proofs_.held_[&request_] = std::move(*before_);
  } else {
    proofs_.held_.erase(&request_);
  }
}

// Returns a copy, but its `sealed` pointer still refers to a context owned elsewhere.
Proof Proofs::Of(const http::Request& request) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto found = held_.find(&request);
  return found == held_.end() ? Proof{} : found->second;
}

}  // namespace pelmora::api
