// Errors as values, shared by every module of the program.
//
// A Status is either ok, a named error (one of a fixed set declared by the
// module that returns it, compared by identity), or an unnamed error that
// carries a text, often the database engine's message unchanged.
#pragma once

#include <string>
#include <utility>

namespace pelmora {

// The identity of a named error. Declare each one once, as a constant with
// static storage; a Status made from it compares equal only to that object.
struct ErrorKind {
  const char* text;
};

class Status {
 public:
  Status() = default;  // ok

  static Status Ok() { return Status(); }
  static Status Named(const ErrorKind& kind) { return Status(&kind, kind.text); }
  // The named error `kind` with a text of its own: a refusal whose reason
  // names what was refused.
  static Status Named(const ErrorKind& kind, std::string message) {
    return Status(&kind, std::move(message));
  }
  static Status Error(std::string message) { return Status(nullptr, std::move(message)); }

  bool ok() const { return !failed_; }
  // True when this is the named error `kind` (identity, not text).
  bool Is(const ErrorKind& kind) const { return kind_ == &kind; }
  const std::string& message() const { return message_; }

 private:
  Status(const ErrorKind* kind, std::string message)
      : failed_(true), kind_(kind), message_(std::move(message)) {}

  bool failed_ = false;
  const ErrorKind* kind_ = nullptr;
  std::string message_;
};

// A value or the error that prevented it.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() { return value_; }
  const T& value() const { return value_; }

 private:
  Status status_;
  T value_{};
};

}  // namespace pelmora
