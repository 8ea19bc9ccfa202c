// Election day on a hostile network: the program under an open-file limit of
// 1,024 while one laptop (a network namespace made here) floods it with
// connections that never finish, a station votes from another address, and
// clients without a session declare huge bodies. Needs root for the
// namespace; traffic stays on loopback and the namespace's 10.x addresses.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "measure.h"

namespace pelmora::bench {

struct HostileResults {
  std::string skipped;  // why it did not run, or ""
  size_t flood = 0;     // connections opened by the laptop
  size_t closed_at_once = 0;
  size_t held = 0;
  std::array<double, 3> longest_held_s{};  // idle, half a head, body at 1 byte/s
  size_t left_open = 0;                    // still open when the watch ended
  Summary station_votes;                   // from another address, during the flood
  Summary panel_reads;                     // from loopback, during the flood
  size_t huge_bodies = 0;
  size_t huge_bodies_refused = 0;
  double huge_bodies_rss_growth_mib = 0;
};

HostileResults RunHostile();

// Limits the table holds the results to.
inline constexpr double kHostileAnswerLimitMs = 1000;
inline constexpr double kHostileRssLimitMib = 50;

std::string HostileTable(const HostileResults& results);

}  // namespace pelmora::bench
