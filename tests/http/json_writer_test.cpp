/*
 * Pins the exact bytes of the JSON replies: key order, escaping, the closing line feed and the
 * content type. Most cases compare whole strings, so a change in spacing or order fails them too.
 */
#include "http/json_writer.h"

#include <gtest/gtest.h>

namespace pelmora::http {
namespace {

TEST(JsonWriterTest, WritesOneCompactValueWithItsContentTypeAndALineFeed) {
  Response response;
  // "status" before "n" is insertion order; sorted keys would put "n" first.
  writeJSON(response, 201, ordered_json{{"status", "ok"}, {"n", 1}});
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, "{\"status\":\"ok\",\"n\":1}\n");
  ASSERT_EQ(response.headers.size(), 1u);
  EXPECT_EQ(response.headers[0].first, "Content-Type");
  EXPECT_EQ(response.headers[0].second, "application/json; charset=utf-8");
}

TEST(JsonWriterTest, EscapesWhatIsUnsafeInsideHtmlAndKeepsOtherUtf8) {
  struct Case {
    std::string text;
    std::string written;
  };
  // The raw strings expect a backslash, a u and four digits as literal text. The literals are
  // split after \xA8 and \xA9 because a following b or c would be read as another hex digit.
  // U+2020 shares its first two bytes with U+2028, so it catches an escape that looks at those
  // alone.
  const Case cases[] = {
      {"Ana & Luis", R"("Ana \u0026 Luis")"},
      {"<script>", R"("\u003cscript\u003e")"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       R"("a\u2028b\u2029c")"},
      {"votación ñ €", "\"votación ñ €\""},
      {"\xE2\x80\xA0", "\"\xE2\x80\xA0\""},  // U+2020, a neighbour of U+2028
      {"quote \" back \\", R"("quote \" back \\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(DumpJSON(c.text), c.written) << c.text;
}

TEST(JsonWriterTest, ReplacesInvalidUtf8InsteadOfFailing) {
  Response response;
  writeJSON(response, 200,
            ordered_json{{"name", std::string("a\xFF"
                                              "b")}});
  // The byte FF cannot occur in UTF-8; it becomes U+FFFD, the bytes EF BF BD, and the valid
  // letters around it survive.
  EXPECT_EQ(response.body,
            "{\"name\":\"a\xEF\xBF\xBD"
            "b\"}\n");
}

TEST(JsonWriterTest, ErrorIsAnObjectWithOneErrorKey) {
  Response response;
  writeError(response, 409, "la votación está cerrada");
  EXPECT_EQ(response.status, 409);
  EXPECT_EQ(response.body, "{\"error\":\"la votación está cerrada\"}\n");
}

TEST(JsonWriterTest, AssembledObjectsHaveAscendingKeysAndRecordsKeepTheirOrder) {
  // The keys are given out of order on purpose, so passing them through unsorted would fail.
  ordered_json assembled =
      Assembled({{"title", "T"}, {"open", true}, {"total", 3}, {"results", nullptr}});
  EXPECT_EQ(DumpJSON(assembled), R"({"open":true,"results":null,"title":"T","total":3})");

  // Byte order: upper case before lower case.
  EXPECT_EQ(DumpJSON(Assembled({{"b", 1}, {"B", 2}, {"a", 3}})), R"({"B":2,"a":3,"b":1})");

  // Built key by key without Assembled, so "title" stays ahead of "candidates".
  ordered_json record;
  record["id"] = 7;
  record["title"] = "Personero";
  record["candidates"] = ordered_json::array();
  EXPECT_EQ(DumpJSON(record), R"({"id":7,"title":"Personero","candidates":[]})");
}

TEST(JsonWriterTest, AListNeverFilledIsNullAndAListMadeEmptyIsEmpty) {
  // Clients can tell the two apart: null and [] are different JSON values, and neither may turn
  // into the other.
  EXPECT_EQ(DumpJSON(Assembled({{"students", nullptr}})), R"({"students":null})");
  EXPECT_EQ(DumpJSON(Assembled({{"students", ordered_json::array()}})), R"({"students":[]})");
}

}  // namespace
}  // namespace pelmora::http
