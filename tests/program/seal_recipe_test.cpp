// The README tells a jury how to recompute the seal of the count from a copy
// of the file with the sqlite3 program and sha256sum; its command must give
// the seal that the audit report prints, with and without paper votes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "audit/audit.h"
#include "store/store_fixture.h"

namespace pelmora::store::testing {
namespace {

std::string ReadmeRecipe(const std::string& marker) {
  std::ifstream readme(std::string(PELMORA_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << readme.rdbuf();
  const std::string whole = text.str();
  size_t at = whole.find(marker);
  if (at == std::string::npos) return "";
  size_t start = whole.find("```sh\n", at);
  if (start == std::string::npos) return "";
  start += 6;
  return whole.substr(start, whole.find("```", start) - start);
}

class CountSealRecipeTest : public StoreTest {
 protected:
  // The recipe's digest over a copy of the file, as a jury would take it.
  std::string RecipeSeal(const std::string& recipe) {
    const std::string copy = folder_.File("jurado/pelmora.db");
    std::filesystem::create_directories(folder_.File("jurado"));
    std::filesystem::remove(copy);
    EXPECT_TRUE(store().Backup(copy).ok());
    FILE* pipe = popen(("cd '" + folder_.File("jurado") + "' && " + recipe).c_str(), "r");
    if (pipe == nullptr) return "";
    char buffer[256] = {};
    std::string output;
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output.substr(0, 64);
  }
  std::string ProgramSeal() {
    std::optional<Store::Counted> counted = store().GetCounted();
    EXPECT_TRUE(counted.has_value());
    return counted ? audit::Seal(counted->Election, counted->Ballots) : "";
  }
};

TEST_F(CountSealRecipeTest, TheReadmeRecipeGivesTheSealWithAndWithoutPaperVotes) {
  const std::string recipe = ReadmeRecipe("<!-- count-seal-recipe -->");
  ASSERT_FALSE(recipe.empty()) << "the recipe is missing from README.md";
  SetUpElection(/*open=*/true);
  // Two equal ballots, one with a blank choice, one without any choice.
  ASSERT_TRUE(store().MarkAndVote(Eva(), {{"p1", "a1"}, {"p2", ""}}).ok());
  ASSERT_TRUE(store().MarkAndVote(Fabio(), {{"p1", "a1"}, {"p2", ""}}).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  EXPECT_EQ(RecipeSeal(recipe), ProgramSeal());

  ASSERT_TRUE(store().SetOpen(true).ok());
  ASSERT_TRUE(store().MarkOnPaper(Gina()).ok());
  ASSERT_TRUE(store().SetOpen(false).ok());
  ASSERT_TRUE(store().SavePaperCount({{"p1", "", "a2", 1}, {"p2", "11", "g11", 1}}).ok());
  const std::string with_paper = ProgramSeal();
  EXPECT_EQ(RecipeSeal(recipe), with_paper);
  EXPECT_NE(with_paper, "");
}

}  // namespace
}  // namespace pelmora::store::testing
