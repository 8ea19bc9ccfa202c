// The seal: SHA-256 over a canonical text of the election's data. Every
// ordering works on pointers into the snapshot, which is never changed.
#include <algorithm>
#include <string_view>

#include "audit/audit.h"
#include "platform/platform.h"

namespace pelmora::audit {
namespace {

using election::Candidate;
using election::Election;
using election::Position;
using election::Student;
using election::Vote;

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

// "p1=c1,p2=": the choices in ascending position id, which is the order of
// the map itself.
void AppendBallotText(const Vote& vote, std::string& out) {
  bool first = true;
  for (const auto& [position, candidate] : vote.Choices) {
    if (!first) out.push_back(',');
    first = false;
    out.append(position).append("=").append(candidate);
  }
}

// Every ballot text, written one after another into one buffer and viewed in
// byte order: no allocation per ballot.
class SortedBallots {
 public:
  explicit SortedBallots(const std::vector<Vote>& votes) {
    std::vector<size_t> ends;
    ends.reserve(votes.size());
    for (const Vote& vote : votes) {
      AppendBallotText(vote, buffer_);
      ends.push_back(buffer_.size());
    }
    views_.reserve(votes.size());
    size_t begin = 0;
    for (size_t end : ends) {
      views_.emplace_back(buffer_.data() + begin, end - begin);
      begin = end;
    }
    std::sort(views_.begin(), views_.end());
  }
  // The views point into the buffer: no copies.
  SortedBallots(const SortedBallots&) = delete;
  SortedBallots& operator=(const SortedBallots&) = delete;

  const std::vector<std::string_view>& views() const { return views_; }

 private:
  std::string buffer_;
  std::vector<std::string_view> views_;
};

size_t EstimatedSize(const Election& election) {
  size_t size = 7 + election.Title.size();
  for (const Position& position : election.Positions) {
    size += 6 + position.ID.size() + position.Name.size();
    for (const Candidate& candidate : position.Candidates) {
      size += 7 + candidate.ID.size() + candidate.Name.size();
    }
  }
  for (const Vote& vote : election.Votes) {
    size += 6;
    for (const auto& [position, candidate] : vote.Choices) {
      size += 2 + position.size() + candidate.size();
    }
  }
  return size + election.Roll.size() * 25;  // "part:" + 16 digits + ":0\n"
}

void AppendLine(std::string& text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) text.append(part);
  text.push_back('\n');
}

}  // namespace

std::string CanonicalText(const Election& election) {
  std::string text;
  text.reserve(EstimatedSize(election));
  AppendLine(text, {"title:", election.Title});
  for (const Position* position : SortedById(election.Positions)) {
    AppendLine(text, {"pos:", position->ID, ":", position->Name});
    for (const Candidate* candidate : SortedById(position->Candidates)) {
      AppendLine(text, {"cand:", candidate->ID, ":", candidate->Name});
    }
  }
  const SortedBallots ballots(election.Votes);
  for (std::string_view ballot : ballots.views()) {
    AppendLine(text, {"vote:", ballot});
  }
  for (const Student* student : SortedById(election.Roll)) {
    AppendLine(text, {"part:", student->ID, student->HasVoted ? ":1" : ":0"});
  }
  return text;
}

std::string Seal(const Election& election) {
  return platform::Hex(platform::Sha256(CanonicalText(election)));
}

}  // namespace pelmora::audit
