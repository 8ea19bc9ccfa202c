// The seal: SHA-256 over a canonical text of the election's data. Every
// ordering works on pointers into the snapshot, which is never changed.
#include <algorithm>
#include <string_view>
#include <tuple>

#include "audit/audit.h"
#include "platform/platform.h"

namespace pelmora::audit {
namespace {

using election::Candidate;
using election::Election;
using election::Position;
using election::Student;

// Byte order, a shorter text before a longer one that begins with it:
// std::string compares as unsigned bytes, which is exactly that.
template <typename T>
std::vector<const T*> SortedById(const std::vector<T>& items) {
  std::vector<const T*> sorted;
  sorted.reserve(items.size());
  for (const T& item : items) sorted.push_back(&item);
  std::sort(sorted.begin(), sorted.end(), [](const T* a, const T* b) { return a->ID < b->ID; });
  return sorted;
}

size_t EstimatedSize(const Election& election, const std::vector<std::string>& ballots) {
  size_t size = 7 + election.Title.size();
  for (const Position& position : election.Positions) {
    size += 6 + position.ID.size() + position.Name.size();
    for (const Candidate& candidate : position.Candidates) {
      size += 7 + candidate.ID.size() + candidate.Name.size();
    }
  }
  for (const std::string& ballot : ballots) size += 6 + ballot.size();
  return size + election.Roll.size() * 25;  // "part:" + 16 digits + ":0\n"
}

void AppendLine(std::string& text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) text.append(part);
  text.push_back('\n');
}

// The lines of paper votes, after every other line: one per student marked
// as voting on paper, by id, then one per row of the saved paper count, by
// position id, grade and candidate id. An election without paper votes has
// none, so its text, and its seal, are what they always were.
void AppendPaperLines(std::string& text, const Election& election) {
  for (const Student* student : SortedById(election.Roll)) {
    if (student->OnPaper) AppendLine(text, {"paperpart:", student->ID});
  }
  std::vector<const election::PaperCount*> counts;
  for (const election::PaperCount& count : election.PaperCounts) counts.push_back(&count);
  std::sort(counts.begin(), counts.end(), [](const auto* a, const auto* b) {
    return std::tie(a->PositionID, a->Grade, a->CandidateID) <
           std::tie(b->PositionID, b->Grade, b->CandidateID);
  });
  for (const election::PaperCount* count : counts) {
    AppendLine(text, {"paper:", count->PositionID, ":", count->Grade, ":", count->CandidateID, "=",
                      std::to_string(count->Count)});
  }
}

}  // namespace

std::string CanonicalText(const Election& election) {
  return CanonicalText(election, election::BoxOf(election.Votes));
}

std::string CanonicalText(const Election& election, const election::BallotBox& ballots) {
  const std::vector<std::string> sorted_ballots = ballots.SortedTexts();
  std::string text;
  text.reserve(EstimatedSize(election, sorted_ballots));
  AppendLine(text, {"title:", election.Title});
  for (const Position* position : SortedById(election.Positions)) {
    AppendLine(text, {"pos:", position->ID, ":", position->Name});
    for (const Candidate* candidate : SortedById(position->Candidates)) {
      AppendLine(text, {"cand:", candidate->ID, ":", candidate->Name});
    }
  }
  for (const std::string& ballot : sorted_ballots) {
    AppendLine(text, {"vote:", ballot});
  }
  for (const Student* student : SortedById(election.Roll)) {
    AppendLine(text, {"part:", student->ID, student->HasVoted ? ":1" : ":0"});
  }
  if (election.HasPaper()) AppendPaperLines(text, election);
  return text;
}

std::string Seal(const Election& election) {
  return Seal(election, election::BoxOf(election.Votes));
}

std::string Seal(const Election& election, const election::BallotBox& ballots) {
  return platform::Hex(platform::Sha256(CanonicalText(election, ballots)));
}

}  // namespace pelmora::audit
