// JSON forms of the store's and the account manager's records, each written
// with its fields in declared order.
#pragma once

#include <optional>
#include <vector>

#include "auth/auth.h"
#include "backup/backup.h"
#include "http/json_writer.h"
#include "store/store.h"

namespace pelmora::api {

using http::ordered_json;

ordered_json ToJson(const store::Summary& summary);
ordered_json ToJson(const store::CourseParticipation& course);
ordered_json ToJson(const store::Station& station);
ordered_json ToJson(const auth::UserInfo& user);
ordered_json ToJson(const store::VotingEvent& event);
ordered_json ToJson(const backup::Copy& copy);

// A list of records; an empty list is written as [].
template <typename T>
ordered_json RecordList(const std::vector<T>& items) {
  ordered_json list = ordered_json::array();
  for (const T& item : items) list.push_back(ToJson(item));
  return list;
}

// A list that was never filled is written as null: an empty one, or none.
template <typename T>
ordered_json RecordListOrNull(const std::optional<std::vector<T>>& items) {
  if (!items || items->empty()) return nullptr;
  return RecordList(*items);
}

}  // namespace pelmora::api
