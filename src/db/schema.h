// Internal to db: the connection options and the schema of the file.
#pragma once

#include "db/db.h"

namespace pelmora::db {

// Sets the pragmas, creates every missing table and adds the columns that
// files written by earlier versions lack.
Status PrepareSchema(Conn conn);

// Adds `definition` to `table` unless a column named exactly `column` exists.
// `table` and `definition` are fixed text of the program, never input.
Status ensureColumn(Conn& conn, const std::string& table, const std::string& column,
                    const std::string& definition);

}  // namespace pelmora::db
