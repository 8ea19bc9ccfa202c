// Helpers shared by the handler files of the API; not part of any contract.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "election/json.h"
#include "http/http.h"
#include "http/json_writer.h"
#include "store/store.h"

namespace pelmora::api {

// The reply writers every handler file uses.
using http::Assembled;
using http::DumpJSON;
using http::EncodeError;
using http::EncodeJSON;
using http::EncodeJSONReply;
using http::EncodeResponse;
using http::ordered_json;
using http::writeEncoded;
using http::writeError;
using http::writeJSON;
using http::writeJSONText;

namespace internal {

inline constexpr std::string_view kMethodNotAllowed = "método no permitido";
inline constexpr std::string_view kBadData = "datos inválidos";
inline constexpr std::string_view kSignIn = "inicia sesión";

inline bool isGet(const Request& request) { return request.method == "GET"; }
inline bool isPost(const Request& request) { return request.method == "POST"; }
inline bool isDelete(const Request& request) { return request.method == "DELETE"; }

// Decodes the request body under the API's one convention and hands its
// fields to `read`. False when the body is no JSON value, is neither an
// object nor null, or a field read by `read` has the wrong type.
template <typename Read>
bool decodeBody(const Request& request, Read read) {
  std::optional<election::ordered_json> value = election::ParseBody(request.body);
  if (!value) return false;
  election::FieldReader fields(*value);
  if (!fields.ok()) return false;
  read(fields);
  return fields.ok();
}

inline void writeOk(Response& response) { writeJSON(response, 200, Assembled({{"status", "ok"}})); }

// A write that the teacher's disk refused: it is full, or the file is
// read-only. Such a refusal is answered with 507 (insufficient storage).
inline bool diskRefused(const Status& status) {
  return status.Is(store::ErrDiskFull) || status.Is(store::ErrReadOnly);
}

// The text of a refused write: for the disk's refusal, what the disk did
// and then `lost`, what was not written; else the refusal's own message.
inline std::string refusalText(const Status& status, std::string_view lost) {
  std::string text;
  if (status.Is(store::ErrDiskFull)) {
    text = "No hay espacio en el disco del computador del docente. ";
  } else if (status.Is(store::ErrReadOnly)) {
    text = "El archivo de la elección es de solo lectura en el computador del docente. ";
  } else {
    return status.message();
  }
  return text.append(lost);
}

// What a refusal of the seal or of a device channel says to the program's
// own front end, beside its Spanish text, so that it knows what to do next.
inline constexpr std::string_view kErrorHeader = "Pelmora-Error";
inline constexpr std::string_view kErrorKeyChanged = "key-changed";     // fetch the key, seal again
inline constexpr std::string_view kErrorReplayed = "channel-replayed";  // a fresh counter
inline constexpr std::string_view kErrorUnknownChannel =
    "channel-unknown";                                        // sign in or pair again
inline constexpr std::string_view kErrorPairing = "pairing";  // another booth is paired here
inline constexpr std::string_view kErrorPairingRequired = "pairing-required";  // pair, send again

// A request that proves it was seen before: recorded on the air, or a
// device's own repeat under a counter already spent.
inline constexpr std::string_view kSentAgain = "Esta solicitud ya llegó una vez.";

// writeError with the refusal's code for the front end.
inline void refuse(Response& response, int status, std::string_view message,
                   std::string_view code) {
  writeError(response, status, message);
  response.SetHeader(std::string(kErrorHeader), std::string(code));
}

}  // namespace internal
}  // namespace pelmora::api
