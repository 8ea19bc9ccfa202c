/*
 * Assembles the process's request handler: a Server fills a Router's table, and the returned
 * function dispatches each request through it.
 */
#include "server/server.h"

#include "server/api.h"
#include "server/router.h"
#include "server/web.h"

namespace pelmora::server {

Handler New(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
            std::shared_ptr<backup::AutoBackup> backups) {
  ServerOptions options;
  options.backups = std::move(backups);
  auto api = std::make_shared<Server>(std::move(store), std::move(auth), std::move(options));
  auto router = std::make_shared<Router>(WebTree());
  api->RegisterRoutes(*router);
  // Capturing api keeps the Server alive for the routes that point to it.
  return [api, router](const Request& request, Response& response) {
    router->Dispatch(request, response);
  };
}

}  // namespace pelmora::server
