// The institution's name: one setting of the program, read by every session.
#include <gtest/gtest.h>

#include "api/api_fixture.h"

namespace pelmora::api::testing {
namespace {

using SettingsTest = ApiTest;

// Checks the institution's name through its route and in the store: an operator or administrator
// sets it, every signed-in role reads it, and creating an election leaves it alone. It starts
// empty and is saved without the spaces around it. The second test covers the length limit and who
// is refused.
TEST_F(SettingsTest, InstitutionNameIsKeptAcrossElectionsAndReadByEverySession) {
  EXPECT_EQ(Call("GET", "/api/institution", "", Who::kJuror).value["name"], "");

  Reply saved =
      Call("POST", "/api/institution", R"({"name":"  I.E. Santa Ana  "})", Who::kOperator);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.value["name"], "I.E. Santa Ana");

  ASSERT_EQ(Call("POST", "/api/elections", "", Who::kAdmin).status, 200);
  for (Who who : {Who::kAdmin, Who::kOperator, Who::kJuror}) {
    EXPECT_EQ(Call("GET", "/api/institution", "", who).value["name"], "I.E. Santa Ana");
  }
  EXPECT_EQ(store_->InstitutionName().value(), "I.E. Santa Ana");
}

TEST_F(SettingsTest, InstitutionNameRefusesWhoMayNotAndWhatDoesNotFit) {
  // 200 characters of two bytes each fit; one more does not.
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "ñ";
  // This is 400 bytes of UTF-8, so a limit counted in bytes would refuse it.
  Reply fits = Call("POST", "/api/institution", R"({"name":")" + longest + R"("})", Who::kAdmin);
  EXPECT_EQ(fits.status, 200) << fits.body;

  ExpectStatuses("/api/institution",
                 {
                     {"POST", R"({"name":")" + longest + R"(ñ"})", 400,
                      "el nombre de la institución no puede pasar de 200 caracteres"},
                     {"POST", R"({"name":7})", 400, "datos inválidos"},
                     {"DELETE", "", 405, "método no permitido"},
                 },
                 Who::kAdmin);
  // A juror may read the name, as the test above shows, but not change it.
  ExpectStatuses(
      "/api/institution",
      {{"POST", R"({"name":"Otro"})", 403,
        "solo el administrador o un operador pueden cambiar el nombre de la institución"}},
      Who::kJuror);
  ExpectStatuses(
      "/api/institution",
      {{"GET", "", 401, "inicia sesión"}, {"POST", R"({"name":"Otro"})", 401, "inicia sesión"}},
      Who::kNobody);
  // The longest name is still stored, so none of the refused requests wrote anything.
  EXPECT_EQ(store_->InstitutionName().value(), longest);
}

}  // namespace
}  // namespace pelmora::api::testing
