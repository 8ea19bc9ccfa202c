/*
 * Checks password hashing, verification, recovery codes and random hex against fixed expectations.
 * derive turns a secret and a hex salt into the text that gets stored, and verify is then given
 * that text, intact or altered, so the two must agree on one exact form. The random helpers are
 * tested for shape and freshness, then under a broken random source, where they must return
 * nothing.
 */
#include "auth/hashing.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "auth/auth.h"
#include "auth/broken_random.h"
#include "platform/platform.h"

namespace pelmora::auth {
namespace {

const std::regex kLowerHex64("[0-9a-f]{64}");

std::string HexOf(const std::string& text) { return platform::Hex(text); }

TEST(DeriveTest, MatchesRfc7914Vectors) {
  struct Case {
    std::string password, salt;
    int iterations;
    std::string key;
  };
  for (const Case& c :
       std::vector<Case>{{"passwd", "salt", 1,
                          "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
                         {"Password", "NaCl", 80000,
                          "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"}}) {
    // deriveHex takes its salt as hex, so the plain-text salts are converted first: "salt" becomes
    // 73616c74. The last argument counts bytes, so 64 gives the 128 digits of each expected key,
    // twice the length that derive returns.
    EXPECT_EQ(internal::deriveHex(c.password, HexOf(c.salt), c.iterations, 64), c.key)
        << c.password;
  }
}

TEST(DeriveTest, GivesSixtyFourHexDigitsThatDependOnTheSalt) {
  const std::string salt = "000102030405060708090a0b0c0d0e0f";
  const std::string other_salt = "f00102030405060708090a0b0c0d0e0f";
  std::string hash = derive("contraseña", salt);
  EXPECT_TRUE(std::regex_match(hash, kLowerHex64)) << hash;
  EXPECT_EQ(derive("contraseña", salt), hash);
  EXPECT_NE(derive("contraseña", other_salt), hash);
  // A salt that is not hex yields an empty string instead of a hash.
  EXPECT_EQ(derive("x", "no es hex"), "");
}

TEST(VerifyTest, AcceptsOnlyTheExactStoredText) {
  const std::string salt = "00112233445566778899aabbccddeeff";
  const std::string hash = derive("Clave segura", salt);
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Digits have no upper case, so a hash without a single letter would equal its upper-case copy
  // and that case below would test nothing.
  ASSERT_NE(upper, hash);

  struct Case {
    const char* what;
    std::string secret, stored;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {"the right password", "Clave segura", hash, true},
           {"a stored hash one digit short", "Clave segura", hash.substr(0, 63), false},
           {"a stored hash in upper case", "Clave segura", upper, false},
           {"an empty stored hash", "Clave segura", "", false},
           {"the password with a trailing blank", "Clave segura ", hash, false},
           {"the password in lower case", "clave segura", hash, false}}) {
    EXPECT_EQ(verify(c.secret, salt, c.stored), c.accepted) << c.what;
  }
}

TEST(VerifyTest, TakesRecoveryCodesOnlyAsIssued) {
  const std::string code = "ABCD-EFGH-JK23";
  const std::string salt = "ffeeddccbbaa99887766554433221100";
  // Codes pass through the same derive and verify as passwords, with no folding of case and no
  // dropping of dashes on the way.
  const std::string hash = derive(code, salt);
  EXPECT_TRUE(verify(code, salt, hash));
  EXPECT_FALSE(verify("abcd-efgh-jk23", salt, hash));
  EXPECT_FALSE(verify("ABCDEFGHJK23", salt, hash));
}

TEST(NewRecoveryCodeTest, HasThreeGroupsOfFourFromTheAlphabet) {
  const std::string alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  std::set<std::string> codes;
  std::set<char> seen;
  // 300 codes of 12 random characters make 3600 draws over 31 symbols, about 116 for each if drawn
  // evenly, so a symbol that never turns up points to the generator and not to chance.
  for (int i = 0; i < 300; ++i) {
    std::optional<std::string> code = NewRecoveryCode();
    ASSERT_TRUE(code.has_value());
    // Three groups of four and two dashes make 14. This is an assertion because the loop below
    // relies on the layout, with dashes at 4 and 9.
    ASSERT_EQ(code->size(), 14u) << *code;
    for (size_t at = 0; at < code->size(); ++at) {
      if (at == 4 || at == 9) {
        EXPECT_EQ((*code)[at], '-') << *code;
      } else {
        EXPECT_NE(alphabet.find((*code)[at]), std::string::npos) << *code;
        seen.insert((*code)[at]);
      }
    }
    codes.insert(*code);
  }
  EXPECT_EQ(codes.size(), 300u);
  EXPECT_EQ(seen.size(), alphabet.size());  // every character can come up
}

TEST(RandHexTest, GivesTwoFreshLowerCaseDigitsPerByte) {
  std::optional<std::string> salt = randHex(16), token = randHex(24), again = randHex(24);
  ASSERT_TRUE(salt && token && again);
  EXPECT_TRUE(std::regex_match(*salt, std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(std::regex_match(*token, std::regex("[0-9a-f]{48}")));
  EXPECT_NE(*token, *again);
}

TEST(RandomFailureTest, HandsOutNoSaltTokenOrCode) {
  testing_support::BrokenRandomSource broken;
  EXPECT_FALSE(randHex(16).has_value());
  EXPECT_FALSE(NewRecoveryCode().has_value());
}

}  // namespace
}  // namespace pelmora::auth
