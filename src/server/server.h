// The HTTP service: the route table, the guards, the JSON endpoints and the
// serving of the built front end; and the network functions of start-up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth.h"
#include "base/status.h"
#include "platform/platform.h"
#include "server/http.h"
#include "store/store.h"

namespace pelmora::server {

// Builds the request handler of the process: every API route behind its
// guard, and the front end's files with the single-page fallback.
Handler New(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth);

// Listens on every local address (IPv6 and IPv4 on one socket, IPv4 alone
// where IPv6 is off) and serves `handler`, one thread per connection, until
// the process ends. Returns only when listening fails or serving stops.
Status Serve(int port, Handler handler);

// The first port from `start` to `start + further` on which a listener can be
// opened, else "no hay puerto libre entre S y S+N".
Result<int> FreePort(int start, int further);

// The machine's private IPv4 address on the school network, or "localhost".
std::string LANIP();
// The same choice over a given list of interfaces (nothing: "localhost").
std::string ChooseLANIP(const std::optional<std::vector<platform::NetInterface>>& interfaces);

// Shows `url` in the default browser, without waiting; silent on failure.
void OpenBrowser(const std::string& url);

}  // namespace pelmora::server
