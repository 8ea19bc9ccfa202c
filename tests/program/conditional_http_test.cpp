// Conditional and compressed replies over real HTTP: entity tags that change
// exactly when a reply's bytes change, 304 without a body, gzip that
// decompresses to the plain reply, and the booth's photos as addresses.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "harness/binary_harness.h"
#include "harness/live_school.h"
#include "http/gzip.h"
#include "platform/platform.h"

namespace pelmora::testing {
namespace {

using nlohmann::json;

// Starts a fresh program with a seeded school for each test and checks how its replies are tagged,
// compressed and linked to photos. The fixture's Get sends the school's cookie with each request,
// and Tags and Changed compare snapshots of entity tags taken around a write. The order of steps
// matters, because some replies differ between open and closed voting, so the tests set that state
// with SetOpen before they read. This header value offers several encodings, of which the tests
// expect gzip to be used.
constexpr std::string_view kChromiumEncodings = "gzip, deflate, br, zstd";

class ConditionalHttpTest : public ::testing::Test {
 protected:
  // The program must be up before the school can be seeded through its port. A fatal failure here
  // keeps the test body from running.
  void SetUp() override {
    app_ = RunningBinary::Start();
    ASSERT_TRUE(app_->started()) << app_->failure();
    school_ = SeedSchool(app_->port(), {.students = 40,
                                        .courses = 6,
                                        .grade_positions = 2,
                                        .school_candidates = {2},
                                        .photo_bytes = 3000});
    ASSERT_TRUE(school_.error.empty()) << school_.error;
  }

  HttpReply Get(const std::string& target, Headers headers = {}) const {
    headers.emplace_back("Cookie", school_.cookie);
    return app_->Request({.method = "GET", .target = target, .headers = std::move(headers)});
  }

  // The tag of the uncompressed reply, since no Accept-Encoding is sent; the gzip form of a reply
  // has a tag of its own.
  std::string Tag(const std::string& target) const { return Get(target).Header("ETag"); }

  // Asks for one target after another, so a snapshot is consistent only while nothing is written
  // in between.
  std::map<std::string, std::string> Tags() const {
    std::map<std::string, std::string> tags;
    for (const std::string& target : kTargets) tags[target] = Tag(target);
    return tags;
  }

  // A failed ASSERT leaves only this helper; the calling test goes on with its next step. The same
  // holds for SetOpen.
  void Vote(size_t voter) {
    HttpRequest vote = school_.VoteRequest(voter);
    vote.headers.emplace_back("Cookie", school_.cookie);
    ASSERT_EQ(app_->Request(vote).status, 200);
  }

  void SetOpen(bool open) { ASSERT_EQ(SetVotingOpen(app_->port(), school_.cookie, open), 200); }

  // /api/audit is not in this list; the tests ask for it separately, after closing the voting.
  static inline const std::vector<std::string> kTargets = {"/api/ballot",
                                                           "/api/ballot?fotos=enlaces",
                                                           "/api/roll",
                                                           "/api/election",
                                                           "/api/election?fotos=enlaces",
                                                           "/api/results",
                                                           "/api/participation",
                                                           "/api/stations"};

  std::unique_ptr<RunningBinary> app_;
  School school_;
};

// Which replies changed between two sets of tags.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  // The map is walked in key order, so the expected lists must be alphabetical, whatever the order
  // of kTargets. Both snapshots must hold the same targets, as at() throws for a missing one.
  for (const auto& [target, tag] : before) {
    if (after.at(target) != tag) changed.push_back(target);
  }
  return changed;
}

TEST_F(ConditionalHttpTest, TagsChangeExactlyWhenTheRepliesChange) {
  for (const std::string& target : kTargets) {
    HttpReply reply = Get(target);
    EXPECT_EQ(reply.status, 200) << target;
    EXPECT_EQ(reply.Header("Cache-Control"), "no-cache") << target;
    EXPECT_FALSE(reply.Header("ETag").empty()) << target;
  }
  auto tags = Tags();
  EXPECT_EQ(Tags(), tags) << "nothing written, nothing changed";

  // This relies on the seeded school being open; closing it would otherwise change no tag.
  SetOpen(false);
  auto closed = Tags();
  EXPECT_EQ(Changed(tags, closed),
            (std::vector<std::string>{"/api/ballot", "/api/ballot?fotos=enlaces", "/api/election",
                                      "/api/election?fotos=enlaces", "/api/results"}));

  // A configuration write: the ballot's title changes, the roll does not.
  json election = json::parse(Get("/api/election").body);
  // The positions go back just as they were read, so the title is the only difference sent.
  json saved = {{"title", "Consejo 2027"}, {"positions", election["positions"]}};
  HttpReply save = app_->Post("/api/election", saved.dump(), school_.cookie);
  ASSERT_EQ(save.status, 200) << save.body;
  auto configured = Tags();
  EXPECT_EQ(Changed(closed, configured),
            (std::vector<std::string>{"/api/ballot", "/api/ballot?fotos=enlaces", "/api/election",
                                      "/api/election?fotos=enlaces", "/api/results"}));

  SetOpen(true);
  // Taken after reopening and before the vote, so the difference is the vote's alone. The ballot
  // must not be among the changes: a vote alters nothing that it shows.
  auto open = Tags();
  Vote(0);
  auto voted = Tags();
  EXPECT_EQ(Changed(open, voted),
            (std::vector<std::string>{"/api/election", "/api/election?fotos=enlaces",
                                      "/api/participation", "/api/results", "/api/roll"}));

  SetOpen(false);
  // The tag for closed voting. It must differ once voting reopens and return once it closes again,
  // which a tag made from a count of writes could not do.
  std::string results = Tag("/api/results");
  std::string audit = Tag("/api/audit");
  EXPECT_EQ(Get("/api/audit").status, 200);
  // Reading the audit must not itself change the audit's bytes.
  EXPECT_EQ(Tag("/api/audit"), audit);
  SetOpen(true);
  EXPECT_NE(Tag("/api/results"), results) << "reopened: only the count is shown";
  SetOpen(false);
  // Closed again with the same ballots: the same bytes, so the same tag.
  EXPECT_EQ(Tag("/api/results"), results);
}

TEST_F(ConditionalHttpTest, HeldRepliesGet304AndGzipIsThePlainReplyCompressed) {
  SetOpen(false);
  std::vector<std::string> targets = kTargets;
  targets.push_back("/api/audit");
  targets.push_back("/");
  for (const std::string& target : targets) {
    HttpReply plain = Get(target);
    if (target == "/" && plain.status == 404) continue;  // built without the front end
    ASSERT_EQ(plain.status, 200) << target;
    EXPECT_EQ(plain.Header("Content-Encoding"), "") << target;

    HttpReply gzip = Get(target, {{"Accept-Encoding", std::string(kChromiumEncodings)}});
    ASSERT_EQ(gzip.status, 200) << target;
    // Long JSON and every page file go compressed; short JSON does not.
    const bool compressed = plain.body.size() >= 1024 || target == "/";
    // The limit is inclusive: a JSON body of 1024 bytes is expected as gzip, one of 1023 bytes as
    // it stands.
    EXPECT_EQ(gzip.Header("Content-Encoding"), compressed ? "gzip" : "") << target;
    if (compressed) {
      EXPECT_EQ(gzip.Header("Vary"), "Accept-Encoding") << target;
      EXPECT_EQ(http::Gunzip(gzip.body), plain.body) << target;
      // An entity tag names exact bytes, so the two forms of one reply must not share it.
      EXPECT_NE(gzip.Header("ETag"), plain.Header("ETag")) << target;
    } else {
      EXPECT_EQ(gzip.body, plain.body) << target;
    }

    // A client may hold either form. Both tags must earn a 304 even though the request accepts
    // gzip, and the 304 carries the tag that a full reply to that request would have.
    for (const HttpReply* held : {&plain, &gzip}) {
      HttpReply again = Get(target, {{"If-None-Match", held->Header("ETag")},
                                     {"Accept-Encoding", std::string(kChromiumEncodings)}});
      EXPECT_EQ(again.status, 304) << target;
      EXPECT_EQ(again.body, "") << target;
      EXPECT_EQ(again.Header("ETag"), gzip.Header("ETag")) << target;
    }
    // A tag that matches nothing must bring the full reply. No encoding is accepted here, so the
    // body is compared with the plain one.
    HttpReply stale = Get(target, {{"If-None-Match", "\"0123\""}});
    EXPECT_EQ(stale.status, 200) << target;
    EXPECT_EQ(stale.body, plain.body) << target;
  }

  // A 304 leaves the connection usable for the next request.
  HttpConnection connection(app_->port());
  std::string tag = Tag("/api/ballot");
  // Both requests use one connection: a 304 that sent a body would have its bytes read as the
  // start of the next reply. They carry no cookie, yet the tag read with one still matches.
  EXPECT_EQ(connection.Send({.target = "/api/ballot", .headers = {{"If-None-Match", tag}}}).status,
            304);
  EXPECT_EQ(connection.Send({.target = "/api/ballot"}).status, 200);
}

// The reply with each candidate's photo replaced by its address.
json WithPhotoAddresses(json reply) {
  // The reply was taken by value, so the caller's copy keeps its photos.
  for (json& position : reply["positions"]) {
    for (json& candidate : position["candidates"]) {
      std::string photo = candidate["photo"];
      // The hash is taken over the photo field's text as it stands in the JSON, not over the
      // decoded image. SHA-256 gives 32 bytes, so the address ends in 64 hex digits.
      candidate["photo"] = "/api/fotos/" + platform::Hex(platform::Sha256(photo));
    }
  }
  return reply;
}

TEST_F(ConditionalHttpTest, TheLinkedBallotNamesEachPhotoByItsHash) {
  json plain = json::parse(Get("/api/ballot").body);
  json linked = json::parse(Get("/api/ballot?fotos=enlaces").body);
  // Guards the [0] lookups below, which need at least one candidate.
  ASSERT_FALSE(plain["positions"][0]["candidates"].empty());
  // nlohmann's json keeps object keys sorted, so this compares the content but not the order of
  // keys in the reply.
  EXPECT_EQ(linked.dump(), WithPhotoAddresses(plain).dump());

  std::string link = linked["positions"][0]["candidates"][0]["photo"];
  HttpReply image = Get(link);
  ASSERT_EQ(image.status, 200);
  EXPECT_EQ(image.Header("Content-Type"), "image/jpeg");
  // 31536000 seconds are 365 days. So long a life fits because the address comes from the content:
  // a changed photo gets a new address.
  EXPECT_EQ(image.Header("Cache-Control"), "public, max-age=31536000, immutable");
  // The address serves the decoded image, so its length is the 3000 bytes asked for in SetUp.
  EXPECT_EQ(image.body.size(), school_.shape.photo_bytes);
  EXPECT_TRUE(image.body.starts_with("\xFF\xD8\xFF\xE0"));
  EXPECT_EQ(Get(link, {{"If-None-Match", image.Header("ETag")}}).status, 304);

  // It has the length and digits of a hash, so the 404 comes from finding no such photo.
  HttpReply missing = Get("/api/fotos/" + std::string(64, '0'));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"no se encontró la foto\"}\n");
}

TEST_F(ConditionalHttpTest, ThePanelReadsAndSavesTheElectionWithPhotosAsAddresses) {
  SetOpen(false);
  const json plain = json::parse(Get("/api/election").body);
  const json linked = json::parse(Get("/api/election?fotos=enlaces").body);
  EXPECT_EQ(linked.dump(), WithPhotoAddresses(plain).dump());

  // Unchanged photos go back as their addresses and are kept as they were.
  const json renamed = {{"title", "Consejo 2027"}, {"positions", linked["positions"]}};
  HttpReply saved = app_->Post("/api/election?fotos=enlaces", renamed.dump(), school_.cookie);
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The reply to the save uses addresses too, because the save asked for them.
  EXPECT_EQ(json::parse(saved.body)["positions"], linked["positions"]);
  // Read without addresses, to show that the stored photos are still the images and were not
  // overwritten by their links.
  EXPECT_EQ(json::parse(Get("/api/election").body)["positions"], plain["positions"]);

  // An address is no photo to a caller that did not ask for addresses, nor
  // one that names no photo of this election.
  json unknown = renamed;
  // Only one candidate's photo is altered, so a single unknown address must be enough to refuse
  // the whole save.
  unknown["positions"][0]["candidates"][0]["photo"] = "/api/fotos/" + std::string(64, '0');
  const std::string refused =
      "{\"error\":\"la foto de un candidato debe ser una imagen JPEG, PNG o WebP de hasta "
      "256 KB\"}\n";
  // The first pair sends good addresses to the target that takes none; the second sends an unknown
  // address to the one that does. Both must get the same refusal.
  for (const auto& [target, body] :
       {std::pair{"/api/election", renamed}, std::pair{"/api/election?fotos=enlaces", unknown}}) {
    HttpReply reply = app_->Post(target, body.dump(), school_.cookie);
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.body, refused) << target;
  }
  // A refused save must leave the positions as they were, including the candidates whose photos
  // were valid.
  EXPECT_EQ(json::parse(Get("/api/election").body)["positions"], plain["positions"]);
}

}  // namespace
}  // namespace pelmora::testing
