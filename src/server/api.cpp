#include "server/api.h"

namespace pelmora::server {

Server::Server(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
               ServerOptions options)
    : store_(std::move(store)), auth_(std::move(auth)), options_(std::move(options)) {}

void Server::RegisterRoutes(Router& router) {}

}  // namespace pelmora::server
