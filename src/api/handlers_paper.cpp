// Paper votes: the jury's table marks a student as voting on paper, and
// after the close the jury types the paper count.
#include "api/api.h"
#include "api/internal.h"
#include "election/election.h"

namespace pelmora::api {
namespace {

using internal::decodeBody;
using internal::kBadData;
using internal::kMethodNotAllowed;

constexpr std::string_view kVotingAtBooth =
    "ese estudiante está votando en un puesto en este momento: espera a que termine";
constexpr std::string_view kNothingSaved = "No se guardó nada.";

// Answers a refused paper mark or count: with the code of its refusal (500
// for the engine's own errors) and its text.
void writeRefusal(Response& response, const Status& status) {
  int code = 500;
  if (internal::diskRefused(status)) {
    code = 507;
  } else if (status.Is(store::ErrAlreadyVoted) || status.Is(store::ErrVotingClosed) ||
             status.Is(store::ErrPaperWhileOpen)) {
    code = 409;
  } else if (status.Is(store::ErrNotOnRoll) || status.Is(store::ErrNoElection)) {
    code = 404;
  } else if (status.Is(store::ErrPaperCountRefused)) {
    code = 400;
  }
  writeError(response, code, internal::refusalText(status, kNothingSaved));
}

// {"position", "grade", "candidate", "count"}: one row of a paper count.
std::optional<election::PaperCount> paperCountFromJson(const election::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  election::FieldReader fields(value);
  election::PaperCount count{fields.Text("position"), fields.Text("grade"),
                             fields.Text("candidate"), fields.Integer("count")};
  if (!fields.ok()) return std::nullopt;
  return count;
}

ordered_json paperCountJson(const election::PaperCount& count) {
  return Assembled({{"candidate", count.CandidateID},
                    {"count", count.Count},
                    {"grade", count.Grade},
                    {"position", count.PositionID}});
}

}  // namespace

void Api::handlePaperVoters(const Request& request, Response& response) {
  if (internal::isPost(request)) return markOnPaper(request, response);
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  std::optional<std::vector<std::string>> ids = store_->PaperVoterIDs();
  if (!ids) return writeError(response, 404, store::ErrNoElection.text);
  writeJSON(response, 200, Assembled({{"students", ordered_json(*ids)}}));
}

void Api::markOnPaper(const Request& request, Response& response) {
  std::string student_id;
  bool ok = decodeBody(
      request, [&](election::FieldReader& fields) { student_id = fields.Text("studentId"); });
  if (!ok) return writeError(response, 400, kBadData);
  // A student checked in at a booth has the check-in taken away first, so
  // that the booth cannot cast for them; while that booth's ballot is in
  // flight the mark waits for its outcome.
  CheckIns::Taken taken = checkIns_.HoldStudent(student_id);
  if (taken.in_flight) return writeError(response, 409, kVotingAtBooth);
  const std::optional<CheckIns::Ticket>& ticket = taken.ticket;
  Status status = store_->MarkOnPaper(student_id);
  if (ticket) {
    if (status.ok()) {
      checkIns_.Consume(*ticket);
    } else {
      checkIns_.Release(*ticket);
    }
  }
  if (!status.ok()) return writeRefusal(response, status);
  // The mark is data a copy must keep, as a ballot is.
  if (options_.backups) options_.backups->BallotCast();
  internal::writeOk(response);
}

void Api::handlePaperCount(const Request& request, Response& response) {
  if (internal::isPost(request)) return savePaperCount(request, response);
  if (!internal::isGet(request)) return writeError(response, 405, kMethodNotAllowed);
  std::optional<store::PaperState> state = store_->GetPaper();
  if (!state) return writeError(response, 404, store::ErrNoElection.text);
  ordered_json by_grade = ordered_json::array();
  for (const auto& [grade, voters] : state->VotersByGrade) {
    by_grade.push_back(Assembled({{"grade", grade}, {"voters", voters}}));
  }
  ordered_json counts = ordered_json::array();
  for (const election::PaperCount& count : state->Counts) counts.push_back(paperCountJson(count));
  writeJSON(response, 200,
            Assembled({{"byGrade", std::move(by_grade)},
                       {"counts", std::move(counts)},
                       {"voters", state->Voters}}));
}

void Api::savePaperCount(const Request& request, Response& response) {
  std::vector<election::PaperCount> counts;
  bool ok = decodeBody(request, [&](election::FieldReader& fields) {
    counts = fields.List<election::PaperCount>("counts", paperCountFromJson);
  });
  if (!ok) return writeError(response, 400, kBadData);
  Status status = store_->SavePaperCount(counts, actor(request));
  if (!status.ok()) return writeRefusal(response, status);
  // The count typed by hand is in a copy at once, as the close is.
  if (options_.backups) options_.backups->VotingClosed();
  internal::writeOk(response);
}

}  // namespace pelmora::api
