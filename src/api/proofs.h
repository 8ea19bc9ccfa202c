// What each request in flight proved before its guard ran: the device
// channel whose code it carried (checked once, since checking uses the
// counter up), and the sealed request it came inside. Guards and handlers
// ask here instead of reading the channel header again.
//
// Thread safety: every member may be called from any thread at once.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "auth/channels.h"
#include "auth/hpke.h"
#include "http/http.h"

namespace pelmora::api {

struct Proof {
  // The owner of the channel the request proved, if it carried one.
  std::optional<auth::ChannelOwner> channel;
  // The context of the sealed request it came in, if it did: what the reply
  // is sealed with, and what a new channel's key is exported from.
  const auth::hpke::Context* sealed = nullptr;
};

class Proofs {
 public:
  Proofs() = default;
  Proofs(const Proofs&) = delete;
  Proofs& operator=(const Proofs&) = delete;

  // Holds a proof for one request while it is handled; the proof held
  // before (a sealed request's, under the channel its inner request proves)
  // comes back when the scope ends.
  class Scope {
   public:
    Scope(Proofs& proofs, const http::Request& request, Proof proof);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Proofs& proofs_;
    const http::Request& request_;
    std::optional<Proof> before_;
  };

  // The proof held for `request`; an empty one when it proved nothing.
  Proof Of(const http::Request& request) const;

 private:
  mutable std::mutex mu_;
  // By the request object's address: each lives until its reply is made.
  std::map<const http::Request*, Proof> held_;  // GUARDED_BY(mu_)
};

}  // namespace pelmora::api
