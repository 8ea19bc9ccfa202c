// The API: the Server object with its route table, guards and handlers.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "auth/auth.h"
#include "server/http.h"
#include "server/router.h"
#include "store/store.h"

namespace pelmora::server {

struct ServerOptions {
  // A clock that does not jump when the wall clock is changed; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};

class Server {
 public:
  Server(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
         ServerOptions options = {});

  // Registers every API route behind its guard, in the route table's order.
  void RegisterRoutes(Router& router);

 private:
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<auth::Manager> auth_;
  ServerOptions options_;
  std::mutex pendingMu_;
  std::map<std::string, std::chrono::steady_clock::time_point> pending_;  // GUARDED_BY(pendingMu_)
};

}  // namespace pelmora::server
