// The program's web service: the election's API and the built front end
// behind one handler, and the head check that admits requests to it. main
// hands both to the transport.
#pragma once

#include <memory>

#include "auth/auth.h"
#include "auth/channels.h"
#include "backup/backup.h"
#include "http/http.h"
#include "store/store.h"

namespace pelmora::api {

// Builds the request handler of the process: every API route behind its
// guard, and the front end's files with the single-page fallback.
// `port` is the one the program listens on. `backups`, when given, is told
// of every ballot and every close.
// `channels` holds the device channels, shared with the head check.
http::Handler New(std::shared_ptr<store::Store> store, std::shared_ptr<auth::Manager> auth,
                  int port, std::shared_ptr<backup::AutoBackup> backups = nullptr,
                  std::shared_ptr<auth::Channels> channels = nullptr);

// The head check of the service: the transport's admission rules, with the
// large bodies of the election (64 MiB, its photos inside) and the roll
// (8 MiB) allowed to an administrator's session alone, named by its cookie
// or by its channel (whose code is checked once the body is in).
http::HeadCheck NewHeadCheck(std::shared_ptr<auth::Manager> auth,
                             std::shared_ptr<auth::Channels> channels = nullptr);

}  // namespace pelmora::api
