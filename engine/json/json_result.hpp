// The outcome of reading a JSON text into a record: the record, or an error that names the member
// and the fault ("nodes[3].p: expected a whole number in the 32-bit range, got 2048.0").
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace engine {

/// Why a JSON text was refused.
struct JsonError {
  /// The member where reading stopped, e.g. "nodes[3].p"; empty when the fault is in the text as a whole.
  std::string path;
  /// What was wrong, e.g. "expected a string or null, got 200".
  std::string fault;

  /// "path: fault", or the fault alone when the path is empty; one line, ready for the log.
  std::string message() const { return path.empty() ? fault : path + ": " + fault; }
};

/// Thrown by `JsonResult::value()` on a refused text; what() is the error's message.
class JsonReadError : public std::runtime_error {
 public:
  explicit JsonReadError(JsonError error) : std::runtime_error(error.message()), error_(std::move(error)) {}
  const JsonError& error() const noexcept { return error_; }

 private:
  JsonError error_;
};

/// A record read from JSON, or the reason it could not be read.
template <class T>
class JsonResult {
 public:
  JsonResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  JsonResult(JsonError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  /// The record; throws JsonReadError when the text was refused.
  T& value() & { return checked(*this); }
  const T& value() const& { return checked(*this); }
  T&& value() && { return std::move(checked(*this)); }
  T* operator->() { return &checked(*this); }
  const T* operator->() const { return &checked(*this); }
  T& operator*() & { return checked(*this); }
  const T& operator*() const& { return checked(*this); }

  /// The refusal; an empty error when the text was read.
  const JsonError& error() const noexcept {
    static const JsonError none;
    const JsonError* error = std::get_if<1>(&state_);
    return error ? *error : none;
  }

 private:
  template <class Self>
  static auto& checked(Self& self) {
    if (auto* value = std::get_if<0>(&self.state_)) {
      return *value;
    }
    throw JsonReadError(std::get<1>(self.state_));
  }

  std::variant<T, JsonError> state_;
};

}  // namespace engine
