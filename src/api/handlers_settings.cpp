// The program's own settings: the school's name that the printed records
// carry. Everyone signed in reads it; those who run the voting may set it.
#include "api/api.h"
#include "api/internal.h"
#include "election/election.h"

namespace pelmora::api {
namespace {

using internal::kBadData;
using internal::kMethodNotAllowed;
using internal::kSignIn;

constexpr size_t kMaxInstitutionChars = 200;
constexpr std::string_view kInstitutionTooLong =
    "el nombre de la institución no puede pasar de 200 caracteres";
constexpr std::string_view kInstitutionNotAllowed =
    "solo el administrador o un operador pueden cambiar el nombre de la institución";

// Characters as a reader counts them: every byte that does not continue a
// UTF-8 sequence starts one. The body parser has already checked the UTF-8.
size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

void Api::handleInstitution(const Request& request, Response& response) {
  bool get = internal::isGet(request);
  if (!get && !internal::isPost(request)) return writeError(response, 405, kMethodNotAllowed);
  std::optional<std::string> found = role(request);
  if (!found) return writeError(response, 401, kSignIn);
  if (get) {
    Result<std::string> name = store_->InstitutionName();
    if (!name.ok()) return writeError(response, 500, name.status().message());
    return writeJSON(response, 200, Assembled({{"name", name.value()}}));
  }
  if (*found != auth::kRoleAdmin && *found != auth::kRoleOperator) {
    return writeError(response, 403, kInstitutionNotAllowed);
  }
  std::string name;
  bool ok = internal::decodeBody(
      request, [&](election::FieldReader& fields) { name = fields.Text("name"); });
  if (!ok) return writeError(response, 400, kBadData);
  name = election::TrimSpace(name);
  if (characterCount(name) > kMaxInstitutionChars) {
    return writeError(response, 400, kInstitutionTooLong);
  }
  Status status = store_->SetInstitutionName(name);
  if (!status.ok()) return writeError(response, 500, status.message());
  writeJSON(response, 200, Assembled({{"name", name}}));
}

}  // namespace pelmora::api
