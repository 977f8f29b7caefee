// A value, or the reason there is none: the shape of std::expected, for operations whose failure is an
// answer rather than an exception (reading a line, a file, a command-line value, starting a backend).
//
//   engine::Result<HostChoice> parse(std::string_view value) {
//     if (value.empty()) return engine::failed("--host: needs a value");
//     return HostChoice{...};
//   }
//   if (auto choice = parse(text); !choice) log_line(choice.error());
//
// The reason is one line of text unless the result names another type for it (a type with a `message`
// member, for failures that carry more than their text).
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

/// Thrown by `Result::value()` when the result holds a reason; what() is the reason's text.
class ResultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The failing side of a result, as std::unexpected is for std::expected; made by `failed`.
template <class E>
struct Failed {
  E reason;
};

template <class E>
Failed<std::decay_t<E>> failed(E&& reason) {
  return {std::forward<E>(reason)};
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class R>
    requires std::is_constructible_v<E, R>
  Result(Failed<R> failure) : state_(std::in_place_index<1>, E(std::move(failure.reason))) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  /// The value; throws ResultError when there is none.
  T& value() & { return checked(*this); }
  const T& value() const& { return checked(*this); }
  T&& value() && { return std::move(checked(*this)); }
  T* operator->() { return &checked(*this); }
  const T* operator->() const { return &checked(*this); }
  T& operator*() & { return checked(*this); }
  const T& operator*() const& { return checked(*this); }

  /// The reason; a default-made one (an empty text) when there is a value.
  const E& error() const noexcept {
    static const E none{};
    const E* reason = std::get_if<1>(&state_);
    return reason ? *reason : none;
  }

 private:
  static std::string text_of(const E& reason) {
    if constexpr (std::is_convertible_v<const E&, std::string>) {
      return reason;
    } else {
      return reason.message;
    }
  }

  template <class Self>
  static auto& checked(Self& self) {
    if (auto* value = std::get_if<0>(&self.state_)) {
      return *value;
    }
    throw ResultError(text_of(std::get<1>(self.state_)));
  }

  std::variant<T, E> state_;
};

}  // namespace engine
