// A reply of the real program read as JSON: its body, and the Spanish text
// of an error reply.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "harness/binary_harness.h"

namespace pelmora::testing {

// The body parsed; a discarded value when it is no JSON.
inline nlohmann::json Json(const HttpReply& reply) {
  return nlohmann::json::parse(reply.body, nullptr, false);
}

// The "error" text of the reply, or "" when it has none.
inline std::string ErrorOf(const HttpReply& reply) {
  nlohmann::json value = Json(reply);
  return value.is_object() && value.contains("error") ? value["error"].get<std::string>() : "";
}

}  // namespace pelmora::testing
