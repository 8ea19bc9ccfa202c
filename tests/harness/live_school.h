// A school seeded into the running program through its own API, for the
// tests and benchmarks that drive the real binary: the first administrator,
// an election with positions by grade and for the whole school, a course
// list, a roll, and voting opened.
//
//   auto app = RunningBinary::Start();
//   School school = SeedSchool(app->port(), {.students = 300, .courses = 12});
//   ASSERT_TRUE(school.error.empty()) << school.error;
//   HttpConnection station(app->port());
//   station.Send(school.VoteRequest(0));
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "harness/binary_harness.h"

namespace pelmora::testing {

struct SchoolShape {
  int students = 5000;
  int courses = 150;                                  // spread evenly over the grades 6 to 11
  int grade_positions = 8;                            // each with one candidate for every grade
  std::vector<int> school_candidates = {2, 3, 3, 4};  // one school-wide position each
  size_t photo_bytes = 0;  // JPEG bytes per candidate photo; 0: no photos
};

struct Voter {
  std::string id;  // as the program derived it
  std::string grade;
};

struct School {
  std::string error;          // empty when every step succeeded
  std::string cookie;         // the administrator's session, "sesion=..."
  std::vector<Voter> voters;  // roll order
  SchoolShape shape;

  // POST /api/vote for voters[index]: one valid choice (or a blank) for
  // every position shown to that student, varied by index.
  HttpRequest VoteRequest(size_t index) const;
};

// Seeds the school on the program at 127.0.0.1:port and opens voting.
School SeedSchool(int port, const SchoolShape& shape);

// Signs in as the administrator that SeedSchool created (sessions do not
// survive a restart); the "sesion=..." cookie, or "" on failure.
std::string SignInAsAdmin(int port);

// POST /api/open with {"open": open}; the reply's status.
int SetVotingOpen(int port, const std::string& cookie, bool open);

// Ballots stored and students marked, as the API reports them (results and
// participation); -1 where a reply could not be read.
struct VoteCounts {
  long ballots = -1;
  long marked = -1;
};
VoteCounts CountVotes(int port, const std::string& cookie);

// A random byte string of `size` bytes behind a JPEG header, as a data URL.
std::string FakeJpegDataUrl(size_t size, unsigned seed);

}  // namespace pelmora::testing
