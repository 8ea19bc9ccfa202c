// Every endpoint that reads a body answers broken bodies with its own 4xx
// and a JSON error, and changes nothing.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "election/json.h"

namespace pelmora::api::testing {
namespace {

// Sends undecodable bodies to the API through the fixture's Call and compares a text snapshot of
// the stored data from before and after. For POST, a table of endpoints is crossed with a list of
// broken bodies, and each reply must be a 400 with that endpoint's own text. For DELETE,
// unreadable bodies must be answered 200 and remove nothing. The snapshot has to be taken after
// the setup, or the setup's own writes would count as changes.
struct Endpoint {
  const char* method;
  const char* path;
  Who who;
  // Not sent whole here: its first half serves as the truncated body.
  std::string good;        // a body the endpoint accepts
  std::string wrong_type;  // the same keys, one of the wrong JSON type
  // One text per endpoint, whatever the fault: a numeric label at /api/stations still gets "falta
  // la IP", though the ip is there.
  const char* error;       // the 400 text for an undecodable body
};

// Nested(2) gives "[[]]": the brackets balance, so depth is the only unusual thing about the text.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class BadInputTest : public ApiTest {
 protected:
  // Everything the endpoints could write, in one comparable text.
  std::string State() {
    std::optional<election::Election> active = store_->Get();
    // Having no election is written as "null", so creating or losing one also changes the text.
    std::string state = active ? election::ToJson(*active).dump() : "null";
    for (const store::Station& station : store_->ListStations()) state += station.IP;
    std::optional<std::vector<auth::UserInfo>> users = auth_->ListUsers();
    // A failed listing counts as no users instead of throwing.
    for (const auth::UserInfo& user : users.value_or(std::vector<auth::UserInfo>{})) {
      state += user.User;
    }
    return state;
  }
};

TEST_F(BadInputTest, BrokenBodiesAreRefusedWithoutAWrite) {
  SetUpElection();
  // A real student's id goes into the vote bodies, leaving the numeric choice as the only fault in
  // wrong_type.
  const std::string student = StudentOf(Roll()[0]);
  const std::vector<Endpoint> endpoints = {
      {"POST", "/api/account", Who::kNobody, R"({"user":"x","password":"y"})",
       R"({"user":"x","password":1})", "usuario y clave requeridos"},
      {"POST", "/api/login", Who::kNobody, R"({"user":"x","password":"y"})",
       R"({"user":{},"password":"y"})", "datos inválidos"},
      {"POST", "/api/recover", Who::kNobody, R"({"code":"x","newPassword":"y"})",
       R"({"code":"x","newPassword":[]})", "datos inválidos"},
      {"POST", "/api/users", Who::kAdmin, R"({"user":"x","password":"y","role":"jurado"})",
       R"({"user":"x","password":"y","role":1})", "datos inválidos"},
      {"POST", "/api/elections/select", Who::kAdmin, R"({"id":1})", R"({"id":true})",
       "datos inválidos"},
      {"POST", "/api/election", Who::kAdmin, R"({"title":"T","positions":[]})",
       R"({"title":"T","positions":[{"id":"a","candidates":"c"}]})", "datos inválidos"},
      {"POST", "/api/courses", Who::kAdmin, R"({"courses":[{"grade":"6","name":"A"}]})",
       R"({"courses":[{"grade":"6","name":null},7]})", "datos inválidos"},
      {"POST", "/api/roll", Who::kAdmin, R"({"students":[{"grade":"6","course":"A","name":"N"}]})",
       R"({"students":[{"grade":"6","course":"A","name":"N","hasVoted":"si"}]})",
       "datos inválidos"},
      {"POST", "/api/open", Who::kOperator, R"({"open":false})", R"({"open":0})",
       "datos inválidos"},
      {"POST", "/api/stations", Who::kOperator, R"({"ip":"10.1.1.1","label":"x"})",
       R"({"ip":"10.1.1.1","label":7})", "falta la IP"},
      {"POST", "/api/vote", Who::kNobody,
       R"({"studentId":")" + student + R"(","choices":{"personero":"p1"}})",
       R"({"studentId":")" + student + R"(","choices":{"personero":5}})", "datos inválidos"},
  };
  const std::string before = State();
  for (const Endpoint& endpoint : endpoints) {
    // Each good body is an object, so half of one never closes: {"id":1} becomes {"id. The
    // oversized text, over 3 MiB, is left unclosed too. In the last body, \xff and \xfe never
    // occur in UTF-8, and \xc3 lacks its continuation byte.
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"empty", ""},
        {"malformed", "{\"user\": tru}"},
        {"truncated", endpoint.good.substr(0, endpoint.good.size() / 2)},
        {"oversized", "{\"x\":\"" + std::string(3 << 20, 'a')},
        {"wrong type", endpoint.wrong_type},
        {"not an object", "[\"user\",\"password\"]"},
        {"a bare text", "\"hola\""},
        {"deeply nested", "{\"user\":" + Nested(100000) + "}"},
        {"nested arrays", Nested(2000)},
        {"invalid UTF-8", "{\"user\":\"\xff\xfe\",\"password\":\"x\",\"ip\":\"\xc3\"}"},
    };
    // Eleven endpoints by ten bodies make 110 requests, all against the same stored data.
    for (const auto& [kind, body] : bodies) {
      SCOPED_TRACE(std::string(endpoint.path) + ": " + kind);
      Reply reply = Call(endpoint.method, endpoint.path, body, endpoint.who, kLoopback);
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.error(), endpoint.error);
      EXPECT_EQ(reply.raw.Body().back(), '\n');
    }
  }
  EXPECT_EQ(State(), before);
}

TEST_F(BadInputTest, DeletesIgnoreBodiesTheyCannotRead) {
  // Gives the deletes a station to lose, so an unchanged snapshot means something.
  ASSERT_TRUE(store_->EnableStation("10.1.1.1", "").ok());
  const std::string before = State();
  for (const char* path : {"/api/users", "/api/stations"}) {
    // One body cut short, one deep array, and one that parses but holds numbers where texts
    // belong.
    for (const std::string& body :
         {std::string("{\"user\":"), Nested(100000), std::string("{\"user\":5,\"ip\":5}")}) {
      Reply reply = Call("DELETE", path, body, Who::kAdmin);
      EXPECT_EQ(reply.status, 200) << path;
    }
  }
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace pelmora::api::testing
