/*
 * Builds one JSON object per record by copying named fields one at a time; RecordList picks the
 * overload by element type. The keys are what clients read, so renaming one here changes the API
 * even when the C++ field keeps its name.
 */
#include "api/records_json.h"

namespace pelmora::api {

// Keys are written in the order they are assigned, so moving a line changes the reply's text.
ordered_json ToJson(const store::Summary& summary) {
  ordered_json json = ordered_json::object();
  json["id"] = summary.ID;
  json["title"] = summary.Title;
  json["open"] = summary.Open;
  json["votes"] = summary.Votes;
  json["voters"] = summary.Voters;
  json["createdAt"] = summary.CreatedAt;
  json["active"] = summary.Active;
  return json;
}

ordered_json ToJson(const store::CourseParticipation& course) {
  ordered_json json = ordered_json::object();
  json["grade"] = course.Grade;
  json["course"] = course.Course;
  json["voted"] = course.Voted;
  json["total"] = course.Total;
  return json;
}

ordered_json ToJson(const store::Station& station) {
  ordered_json json = ordered_json::object();
  json["ip"] = station.IP;
  json["label"] = station.Label;
  json["enabled"] = station.Enabled;
  return json;
}

// Only the name and the role are copied; a field added to UserInfo stays out of replies until it
// is written here.
ordered_json ToJson(const auth::UserInfo& user) {
  ordered_json json = ordered_json::object();
  json["user"] = user.User;
  json["role"] = user.Role;
  return json;
}

ordered_json ToJson(const store::VotingEvent& event) {
  ordered_json json = ordered_json::object();
  json["at"] = event.At;
  json["kind"] = event.Kind;
  json["user"] = event.User;
  json["ballots"] = event.Ballots;
  return json;
}

ordered_json ToJson(const backup::Copy& copy) {
  ordered_json json = ordered_json::object();
  json["name"] = copy.Name;
  json["time"] = copy.Time;
  json["size"] = copy.Size;
  return json;
}

}  // namespace pelmora::api
