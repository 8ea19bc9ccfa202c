// Pairing booths with the program. A booth keeps a secret of its own and
// sends it, sealed, when it starts; the enabled station at its address
// keeps a digest of it, and from then on only a device that proves that
// secret (through the channel the pairing opens) votes or gives a check-in
// back there. A laptop that takes the booth's address reads what any
// station reads, and casts nothing.
#include <chrono>

#include "api/api.h"
#include "api/internal.h"
#include "auth/sealing.h"
#include "http/peer.h"
#include "platform/platform.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;

constexpr size_t kSecretBytes = 32;

constexpr std::string_view kPairingNotSealed = "El emparejamiento debe ir sellado.";
constexpr std::string_view kPairedWithAnother =
    "Este puesto ya está emparejado con otro equipo. Pide al docente «Volver a emparejar» en "
    "«Votación».";
constexpr std::string_view kIPMissing = "falta la IP";

// A device that asked to pair is remembered this long, as a waiting device is.
constexpr std::chrono::seconds kAskedLifetime{600};

}  // namespace

std::optional<std::string> Api::pairingOf(const std::string& address) const {
  std::optional<store::Station> station = store_->EnabledStation(address);
  if (!station) return std::nullopt;
  return station->Pairing;
}

void Api::handlePair(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  const Proof proof = proofs_.Of(request);
  // Sent in the open, the secret would pair whoever recorded it.
  if (proof.sealed == nullptr) return writeError(response, 400, kPairingNotSealed);
  std::string secret_text;
  bool ok = decodeBody(request,
                       [&](election::FieldReader& fields) { secret_text = fields.Text("secret"); });
  std::optional<std::string> secret = ok ? platform::FromBase64Url(secret_text) : std::nullopt;
  if (!secret || secret->size() != kSecretBytes) return writeError(response, 400, kBadData);
  const std::string digest = auth::StationVerifier(*secret);
  const std::string address = http::RemoteHost(request.remote_addr);

  // This computer is a station by its address alone: nobody on the network
  // can take it.
  if (!http::IsLoopback(address)) {
    std::optional<std::string> pairing = pairingOf(address);
    if (pairing && pairing->empty()) {
      if (Status status = store_->PairStation(address, digest); !status.ok()) {
        return writeError(response, 500, status.message());
      }
      pairing_requests_.Forget(address);
      pairing = pairingOf(address);  // whoever won, if two asked at once
    }
    if (!pairing || *pairing != digest) {
      pairing_requests_.Asked(address, digest, options_.clock());
    }
    if (!pairing) return writeJSON(response, 200, Assembled({{"paired", false}}));
    if (*pairing != digest) {
      return internal::refuse(response, 409, kPairedWithAnother, internal::kErrorPairing);
    }
  }
  auth::ChannelOwner booth;
  booth.station_address = address;
  booth.station_verifier = digest;
  if (!openChannel(*proof.sealed, std::move(booth), response)) {
    return writeError(response, 500, auth::ErrRandomFailed.text);
  }
  writeJSON(response, 200, Assembled({{"paired", true}}));
}

void Api::pairOnEnabling(const std::string& address) {
  // One device asked from there: the teacher enabled what the teacher saw.
  // Several: nobody can tell which, so the first to ask from now on pairs.
  std::vector<std::string> asked =
      pairing_requests_.AskedSince(address, options_.clock() - kAskedLifetime);
  if (asked.size() == 1) (void)store_->PairStation(address, asked.front());
  pairing_requests_.Forget(address);
}

bool Api::otherDeviceAsked(const store::Station& station) const {
  if (station.Pairing.empty()) return false;
  for (const std::string& digest :
       pairing_requests_.AskedSince(station.IP, options_.clock() - kAskedLifetime)) {
    if (digest != station.Pairing) return true;
  }
  return false;
}

// "Volver a emparejar": the booth at that place was replaced. The device
// refused there since is paired at once when it was the only one; else the
// next booth that asks pairs.
void Api::handleStationPairing(const Request& request, Response& response) {
  if (!internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::string ip;
  bool ok = decodeBody(
      request, [&](election::FieldReader& fields) { ip = election::TrimSpace(fields.Text("ip")); });
  if (!ok || ip.empty()) return writeError(response, 400, kIPMissing);
  if (Status status = store_->ForgetPairing(ip); !status.ok()) {
    return writeError(response, 500, status.message());
  }
  channels_->CloseStation(ip);
  pairOnEnabling(ip);
  internal::writeOk(response);
}

bool Api::boothProven(const Request& request, bool sealed) const {
  const std::string address = http::RemoteHost(request.remote_addr);
  if (http::IsLoopback(address)) return true;
  if (mayEnableStations(request)) return true;
  std::optional<std::string> pairing = pairingOf(address);
  if (!pairing || pairing->empty()) return true;
  const Proof proof = proofs_.Of(request);
  if (sealed && proof.sealed == nullptr) return false;
  return proof.channel && proof.channel->station_address == address &&
         proof.channel->station_verifier == *pairing;
}

}  // namespace pelmora::api
