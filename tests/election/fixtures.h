// Small builders for election snapshots used by the rules and audit tests.
#pragma once

#include <string>
#include <vector>

#include "election/election.h"
#include "election/model.h"

namespace pelmora::election::testing {

inline Candidate MakeCandidate(std::string id, std::string name, std::string grade = "") {
  return Candidate{std::move(id), std::move(name), std::move(grade), "", ""};
}

inline Student MakeStudent(std::string grade, std::string course, std::string name, bool voted) {
  Student student{"", std::move(grade), std::move(course), std::move(name), voted};
  student.ID = StudentID(student.Grade, student.Course, student.Name);
  return student;
}

// The election of the seal's worked example: two positions listed out of id
// order, two ballots (one with a blank choice) and three students.
inline Election WorkedExample() {
  Election election;
  election.Title = "Consejo estudiantil";
  election.Positions = {
      Position{"p2",
               "Personero",
               "all",
               {MakeCandidate("c2", "Candidato B"), MakeCandidate("c1", "Candidato A")}},
      Position{"p1", "Contralor", "all", {MakeCandidate("c3", "Candidato C")}},
  };
  election.Votes = {Vote{{{"p2", "c1"}, {"p1", "c3"}}}, Vote{{{"p1", "c3"}, {"p2", ""}}}};
  election.Roll = {MakeStudent("10", "A", "Estudiante Uno", true),
                   MakeStudent("11", "B", "Estudiante Dos", true),
                   MakeStudent("11", "B", "Estudiante Tres", false)};
  return election;
}

}  // namespace pelmora::election::testing
