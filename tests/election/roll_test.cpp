#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "election/election.h"
#include "fixtures.h"

namespace pelmora::election {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every code point with the Unicode White_Space property, as UTF-8.
const char* const kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

Student Row(std::string grade, std::string course, std::string name) {
  return Student{"ignored", std::move(grade), std::move(course), std::move(name), true};
}

std::vector<std::string> Names(const std::vector<Student>& roll) {
  std::vector<std::string> rows;
  for (const Student& s : roll) rows.push_back(s.Grade + "/" + s.Course + "/" + s.Name);
  return rows;
}

TEST(StudentID, IsTheHashOfTheLowerCasedJoinedTexts) {
  EXPECT_EQ(StudentID("10", "A", "Ana"), "75717bcaa5ba2895");
  EXPECT_EQ(StudentID("10", "a", "ANA"), "75717bcaa5ba2895");
  EXPECT_NE(StudentID("10", "A", "Ana"), StudentID("10", "A", "Ana "));
}

// Ids must not depend on the platform: a pelmora.db moved between a Linux and
// a Windows computer keeps every student. Both builds run this same table;
// each id is the SHA-256 of "10|a|" and the name lower-cased by hand.
TEST(StudentID, TrickyNamesGiveTheSameIdsOnEveryBuild) {
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"ÁNGELA ÑÚÑEZ", "f10609f6bce3e734"},
      {"José Müller", "7cb2e5e1f8a6c397"},
      {"İPEK YILDIZ", "f5812a46f8fbb6fa"},  // Turkish dotted capital I: plain i
      {"ıpek yıldız", "f34a53cedf33bc84"},  // dotless i stays dotless
      {"STRAẞE", "30e85adc385a6191"},       // capital sharp s
      {"Straße", "30e85adc385a6191"},
      {"ΟΔΥΣΣΕΥΣ", "fa608936b6419430"},        // no final sigma under the simple mapping
      {"Ana\u00A0María", "bbb2662b976d286c"},  // a non-breaking space inside stays
      {"Ana\u202FMaría", "55cfa3702085f26d"},
      {"ǅemal Ǆ", "54c593a144242b46"},  // title-case digraph
      {"Ꭰ ᏸ", "523bd3459ab6adb7"},  // Cherokee, new in Unicode 8
  };
  for (const Case& c : cases) EXPECT_EQ(StudentID("10", "A", c.name), c.id) << c.name;
}

TEST(TrimSpace, RemovesEveryWhiteSpaceCharacterAtBothEndsOnly) {
  for (const char* space : kWhiteSpace) {
    const std::string wrapped = std::string(space) + space + "Ana  María" + space;
    EXPECT_EQ(TrimSpace(wrapped), "Ana  María") << "code point " << space;
    EXPECT_EQ(TrimSpace(space), "");
  }
  // Near misses that are not White_Space: zero-width space and BOM stay.
  EXPECT_EQ(TrimSpace("\u200BAna\uFEFF"), "\u200BAna\uFEFF");
  // Invalid UTF-8 is text like any other, never dropped.
  EXPECT_EQ(TrimSpace("\xe3\x80"
                      "Ana\xe3\x80"),
            "\xe3\x80"
            "Ana\xe3\x80");  // cut U+3000
  EXPECT_EQ(TrimSpace("\x80\x80\x80\u3000"), "\x80\x80\x80");
  EXPECT_EQ(TrimSpace(" \xff"
                      "Ana\xc3 "),
            "\xff"
            "Ana\xc3");
}

TEST(ToLower, UsesTheSimpleMappingAndPassesInvalidBytesThrough) {
  EXPECT_EQ(ToLower("ÁNGELA ÑUÑEZ Ü"), "ángela ñuñez ü");
  // The simple mapping: one code point each, no final sigma, no dot added.
  EXPECT_EQ(ToLower("ΣΑΣ İ ẞ"), "σασ i ß");
  EXPECT_EQ(ToLower("AB\xff\xc3("), "ab\xff\xc3(");
  EXPECT_EQ(ToLower(""), "");
}

TEST(NormalizeRoll, CleansRowsAsTheTableSays) {
  struct Case {
    const char* what;
    std::vector<Student> rows;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"ends trimmed, inner spaces kept",
       {Row(" 10\t", "\u00A0A ", "\u3000Ana  María\n")},
       {"10/A/Ana  María"}},
      {"blank names dropped, empty grade and course kept",
       {Row("10", "A", " \t\u2003"), Row("", "", "Luis"), Row("10", "A", "")},
       {"//Luis"}},
      {"case-insensitive repeat: the first row's letters win in place",
       {Row("10", "A", "ÁNGELA"), Row("11", "B", "Beto"), Row("10", "a", " ángela ")},
       {"10/A/ÁNGELA", "11/B/Beto"}},
      {"an inner space makes another student",
       {Row("10", "A", "Ana María"), Row("10", "A", "Ana  María")},
       {"10/A/Ana María", "10/A/Ana  María"}},
      {"the separator is not escaped, so splits of the same text collide",
       {Row("10|", "A", "Ana"), Row("10", "|A", "Ana")},
       {"10|/A/Ana"}},
      {"nothing left", {Row("10", "A", " ")}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(NormalizeRoll(c.rows)), c.expected) << c.what;
  }
}

TEST(NormalizeRoll, DerivesIdsAndClearsVotedMarks) {
  const auto roll = NormalizeRoll({Row(" 10 ", "A", "Ana"), Row("", "", "Luis")});
  ASSERT_EQ(roll.size(), 2u);
  EXPECT_EQ(roll[0].ID, "75717bcaa5ba2895");
  EXPECT_EQ(roll[1].ID, StudentID("", "", "Luis"));
  EXPECT_FALSE(roll[0].HasVoted);
  EXPECT_FALSE(roll[1].HasVoted);
}

TEST(NormalizeRoll, GivesTheSameIdsWhateverTheRowOrder) {
  const auto forward = NormalizeRoll({Row("10", "A", "Ana"), Row("11", "B", "Beto")});
  const auto backward = NormalizeRoll({Row("11", "B", "Beto"), Row("10", "A", "Ana")});
  EXPECT_EQ(forward[0].ID, backward[1].ID);
  EXPECT_EQ(forward[1].ID, backward[0].ID);
}

TEST(CatalogKey, JoinsWithABar) { EXPECT_EQ(catalogKey("10", "A"), "10|A"); }

TEST(ValidateRollAgainstCatalog, ReportsEachMissingCourseOnceInRollOrder) {
  using testing::MakeStudent;
  Election election;
  election.Courses = {Course{"10", "A"}, Course{"10", "B"}};
  election.Roll = {MakeStudent("10", "A", "Ana", false), MakeStudent("10", "C", "Beto", false),
                   MakeStudent("11", "A", "Caro", false), MakeStudent("10", "C", "Dani", false),
                   MakeStudent("10", "a", "Eva", false)};
  EXPECT_THAT(ValidateRollAgainstCatalog(election), ElementsAre("10 C", "11 A", "10 a"));

  election.Courses.clear();
  EXPECT_THAT(ValidateRollAgainstCatalog(election), IsEmpty());
}

}  // namespace
}  // namespace pelmora::election
