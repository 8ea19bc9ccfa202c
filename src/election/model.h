// The election model: the one shape in which an election travels through the
// system, and the small rules that belong to the model itself.
//
// An Election is a snapshot: whoever asked for it owns it. Nothing here
// touches a database or the network, and nothing here can fail.
//
// Lists: an empty vector is written to JSON as null (a list that was never
// filled). Reading a record from a request body, null or a missing list reads
// as an empty vector.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora::election {

struct Candidate {
  std::string ID;
  std::string Name;
  std::string Grade;   // omitted from JSON when empty
  std::string Course;  // omitted from JSON when empty
  std::string Photo;   // a data URL, omitted from JSON when empty
};

struct Position {
  std::string ID;
  std::string Name;
  std::string Scope;  // read through scopeOf: "grade" or anything else = "all"
  std::vector<Candidate> Candidates;
};

struct Course {
  std::string Grade;
  std::string Name;
};

struct Student {
  std::string ID;
  std::string Grade;
  std::string Course;
  std::string Name;
  bool HasVoted = false;
  // Marked at the jury's table as having voted on a paper ballot (HasVoted
  // is set too). Not part of the student's JSON form.
  bool OnPaper = false;
};

// One anonymous ballot: position id to candidate id ("" is a blank choice).
// The map keeps ascending byte order, as its JSON form requires.
struct Vote {
  std::map<std::string, std::string> Choices;
};

// A point in time as stored: RFC 3339 with whole seconds and the stored zone
// ("Z" for UTC, else "+hh:mm" or "-hh:mm"), e.g. 2026-08-15T09:30:00-05:00.
using Time = std::string;

// Paper ballots counted by the jury after the close: how many chose one
// candidate (or "", blank) for one position among the paper voters of one
// grade ("" for a position of the whole school). Counts are kept per
// position and grade only, never per student or time.
struct PaperCount {
  std::string PositionID;
  std::string Grade;
  std::string CandidateID;
  int64_t Count = 0;

  bool operator==(const PaperCount&) const = default;
};

struct Milestones {
  std::optional<Time> RollImportedAt;
  std::optional<Time> OpenedAt;
  std::optional<Time> ClosedAt;
};

struct Election {
  std::string Title;
  std::vector<Position> Positions;
  std::vector<Course> Courses;
  bool Open = false;
  // Whether each student is first checked in at a station by the jury.
  bool CheckIn = false;
  std::vector<Vote> Votes;
  std::vector<Student> Roll;
  election::Milestones Milestones;
  // The saved paper count; empty until the jury saves one.
  std::vector<PaperCount> PaperCounts;

  // The number of ballots.
  int64_t TotalVotes() const;
  // The number of students on the roll marked as voted.
  int64_t Voters() const;
  // The number of students marked as having voted on paper.
  int64_t PaperVoters() const;
  // Whether the election has paper votes: a paper voter or a saved count.
  // Without them every report and the seal are as they always were.
  bool HasPaper() const;
  // Whether voting may be opened; when not, the reason for the user.
  std::pair<bool, std::string> CanOpen() const;
};

inline constexpr const char* kScopeAll = "all";
inline constexpr const char* kScopeGrade = "grade";

// "grade" for exactly "grade", "all" for any other text.
std::string scopeOf(const std::string& scope);

// The largest candidate photo, as the whole data URL: a cropped 400x400 JPEG
// is far smaller.
inline constexpr size_t kMaxPhotoBytes = 256 * 1024;

// Whether `photo` may be stored as a candidate's picture: empty, or a
// data:image/jpeg, data:image/png or data:image/webp base64 URL of at most
// kMaxPhotoBytes. A booth shows the photo as it is, so anything else (a
// third party's address above all) would be fetched from each booth.
bool PhotoAllowed(std::string_view photo);

}  // namespace pelmora::election
