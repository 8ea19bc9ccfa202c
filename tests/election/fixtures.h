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

inline Student PaperVoter(std::string grade, std::string course, std::string name) {
  Student student = MakeStudent(std::move(grade), std::move(course), std::move(name), true);
  student.OnPaper = true;
  return student;
}

// An election with paper votes: Personero for the whole school, and
// Representante by grade with a candidate in grades 6 and 7 only. One booth
// ballot (Uno, grade 6); four paper voters, two of grade 6, one of grade 7
// and one of grade 8, whose tarjetón has no Representante; one student who
// did not vote. The paper count adds up everywhere.
inline Election PaperExample() {
  Election election;
  election.Title = "Consejo";
  election.Positions = {
      Position{"p", "Personero", "all", {MakeCandidate("a", "Ana"), MakeCandidate("b", "Beto")}},
      Position{"r",
               "Representante",
               "grade",
               {MakeCandidate("r6", "Sara", "6"), MakeCandidate("r7", "Tomás", "7")}},
  };
  election.Votes = {Vote{{{"p", "a"}, {"r", "r6"}}}};
  election.Roll = {MakeStudent("6", "A", "Uno", true), PaperVoter("6", "A", "Dos"),
                   PaperVoter("6", "A", "Tres"),       PaperVoter("7", "A", "Cuatro"),
                   PaperVoter("8", "A", "Cinco"),      MakeStudent("8", "A", "Seis", false)};
  election.PaperCounts = {{"p", "", "a", 2},   {"p", "", "b", 1}, {"p", "", "", 1},
                          {"r", "6", "r6", 1}, {"r", "6", "", 1}, {"r", "7", "r7", 1}};
  return election;
}

}  // namespace pelmora::election::testing
