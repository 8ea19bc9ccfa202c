// The error types under their former names, for code that still says
// db::Status; they live in base/status.h, which new code includes.
#pragma once

#include "base/status.h"

namespace pelmora::db {

using pelmora::ErrorKind;
using pelmora::Result;
using pelmora::Status;

}  // namespace pelmora::db
