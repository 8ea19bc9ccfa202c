// What the program needs of the machine's network when it starts: a free
// port to listen on and the address that the students' devices will use.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/platform.h"

namespace pelmora::startup {

// The first port from `start` to `start + further` that `take` takes (by
// default one on which a listener can be opened), else "no hay puerto libre
// entre S y S+N". A `take` that opens the listener itself leaves no moment in
// which another program could take the port first.
Result<int> FreePort(int start, int further,
                     const std::function<bool(int)>& take = platform::CanListen);

// The machine's private IPv4 address on the school network, or "localhost":
// the interfaces that carry the default route are considered first.
std::string LANIP();
// The same choice over a given list of interfaces (nothing: "localhost").
std::string ChooseLANIP(const std::optional<std::vector<platform::NetInterface>>& interfaces);

}  // namespace pelmora::startup
