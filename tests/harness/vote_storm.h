// A vote storm against the real program, and what its database file says
// afterwards: for the tests that end the program in the middle of voting.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/live_school.h"

namespace pelmora::testing {

// What a database file says, read on a connection of our own.
struct FileState {
  std::string integrity;  // "ok" when PRAGMA integrity_check finds nothing
  long ballots = -1;
  long choices_without_ballot = -1;
  std::set<std::string> marked;  // students marked as having voted
};
FileState ReadFile(const std::filesystem::path& file);

// Casts ballots for the voters from `next` on, from `stations` keep-alive
// connections at once, until the voters run out or the program stops
// answering. The voters whose ballot was answered 200.
std::vector<size_t> Storm(int port, const School& school, std::atomic<size_t>& next,
                          int stations = 8);

}  // namespace pelmora::testing
