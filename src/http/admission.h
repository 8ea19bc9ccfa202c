// What a request must show in its head before its body is read. Three checks
// keep other web sites out: a page elsewhere that the teacher's browser has
// open may send a "simple" POST to this computer, and a rebinding domain may
// point its own name at this computer, but neither can send a JSON content
// type without a preflight (which is never approved) nor a Host header that
// names this computer. Then the route and the sender choose how large the
// body may be.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "http/http.h"

namespace pelmora::http {

// A route that takes a larger body than the usual limit.
struct LargeBody {
  std::string method;
  std::string path;
  uint64_t limit = 0;
};

struct AdmissionRules {
  uint64_t body_limit = uint64_t{64} << 10;
  std::vector<LargeBody> large_bodies;
  // Whether this head may send one of the large bodies; asked only for
  // their routes. None: nobody may.
  std::function<bool(const Request& head)> may_send_large;
  // A request under this prefix by any method but GET, HEAD and OPTIONS
  // must declare JSON.
  std::string json_prefix = "/api/";
};

// The check of every request's head: the Host header must name this
// computer (else 421), an Origin header must name the same host (else 403),
// and a request with data under the JSON prefix must declare JSON (else
// 415). A request that passes may carry the rules' body limit, or a large
// body's limit when the rules allow it; a larger declared body is refused
// with 413 by the transport.
HeadCheck NewHeadCheck(AdmissionRules rules);

}  // namespace pelmora::http
