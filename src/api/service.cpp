/*
 * Puts the service together: the handler passes each request to a router built over the front
 * end's tree and the API's routes, and the head check judges from a request's head alone whether
 * it may send a large body.
 */
#include "api/service.h"

#include "api/api.h"
#include "http/admission.h"
#include "http/peer.h"
#include "http/router.h"
#include "http/web.h"

namespace pelmora::api {

http::Handler New(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
                  int port, std::shared_ptr<backup::AutoBackup> backups,
                  std::shared_ptr<auth::Channels> channels) {
  ApiOptions options;
  options.port = port;
  options.backups = std::move(backups);
  options.channels = std::move(channels);
  auto api = std::make_shared<Api>(std::move(store), std::move(auth), std::move(options));
  auto router = std::make_shared<http::Router>(http::WebTree());
  api->RegisterRoutes(*router);
  // The handler's copies of the two pointers keep the Api and its router alive after New returns.
  return [api, router](const Request& request, Response& response) {
    router->Dispatch(request, response);
  };
}

http::HeadCheck NewHeadCheck(std::shared_ptr<auth::Manager> auth,
                             std::shared_ptr<auth::Channels> channels) {
  http::AdmissionRules rules;
  rules.large_bodies = {{"POST", "/api/election", uint64_t{64} << 20},
                        {"POST", "/api/roll", uint64_t{8} << 20}};
  rules.may_send_large = [auth = std::move(auth),
                          channels = std::move(channels)](const Request& head) {
    const std::string admin = auth::kRoleAdmin;
    std::string_view channel = head.Header(auth::kChannelHeader);
    // A head that names a channel is judged by that channel alone: when the channel is unknown, or
    // its owner has no session token, the large body is refused even if an administrator's cookie
    // came along.
    if (channels && !channel.empty()) {
      std::optional<auth::ChannelOwner> owner = channels->Peek(channel);
      return owner && !owner->session_token.empty() &&
             auth->Session(owner->session_token, auth::SessionKind::kChannel) == admin;
    }
    std::optional<std::string> token = http::CookieValue(head, kSessionCookie);
    return token && auth->Session(*token) == admin;
  };
  return http::NewHeadCheck(std::move(rules));
}

}  // namespace pelmora::api
