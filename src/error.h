#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvane {

// What kind of failure an error is, for the callers that act on it (leveldb's
// Status::IsNotFound()). The platform layer gives each failed system call
// its kind, and its errno value goes no further (platform/system_error.h);
// the wizard's own errors are `other`.
enum class ErrorKind {
  // Any other failure.
  other,
  // Nothing is there by that name: a file, a folder, a program (ENOENT).
  notFound,
  // The permissions of a file or folder refuse it (EACCES).
  permissionDenied,
  // The system refuses it whatever the permissions say (EPERM): on macOS
  // the privacy protection of folders such as the Desktop, a locked file.
  notPermitted,
  // Something by that name is there already (EEXIST).
  exists,
};

// An error value: one message text, shown to the user as it stands, and
// the kind of the failure, kept through every wrap so that a step can tell
// a refused permission from other failures.
class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::other) : message_(std::move(message)), kind_(kind) {}

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }

  bool operator==(const Error&) const = default;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::other;
};

// The format of wrapError: a string literal, with "%w" where the cause's
// message goes. Only literals convert to it, so text from outside (a path,
// a command's output) can never be taken for a placeholder; such text goes
// through withContext instead.
class WrapFormat {
 public:
  template <std::size_t N>
  consteval WrapFormat(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit by design

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// An error whose message is `format` with the cause's message in place of
// the first "%w", of the cause's kind. A format without "%w" gets nothing
// added.
Error wrapError(WrapFormat format, const Error& cause);

// An error whose message is `context` followed by the cause's message, both
// taken as they stand: "创建 " + dir + " 失败: " and the cause, say. The
// cause's kind is kept.
Error withContext(std::string_view context, const Error& cause);

// Success, or one error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  const Error& error() const { return *error_; }
  const std::string& message() const { return error_->message(); }

 private:
  std::optional<Error> error_;
};

// A value, or one error. The error is an Error, or a richer record where a
// caller must tell failures apart (it then carries its own message).
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  // The error as a Status, success when there is a value.
  Status status() const requires std::same_as<E, Error> { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, E> state_;
};

}  // namespace orvane

// Early returns of a failure (ccache's util/expected.hpp has the same pair).
//
// TRY(expr): evaluates `expr`, a Status or a Result, and returns its error
// from the enclosing function when it failed.
#define TRY(expr)                                                               \
  do {                                                                          \
    auto&& orvane_try_result_ = (expr);                                         \
    if (!orvane_try_result_.ok()) return std::move(orvane_try_result_).error(); \
  } while (false)

// TRY_ASSIGN(lhs, expr): evaluates `expr`, a Result, returns its error from
// the enclosing function when it failed, and otherwise moves its value into
// `lhs`, which may declare the variable: TRY_ASSIGN(auto file, open(path)).
// A statement of its own, not usable as the body of an unbraced `if`.
#define TRY_ASSIGN(lhs, expr) ORVANE_TRY_ASSIGN_(ORVANE_TRY_CONCAT_(orvane_try_result_, __LINE__), lhs, expr)

#define ORVANE_TRY_CONCAT_(a, b) ORVANE_TRY_CONCAT_INNER_(a, b)
#define ORVANE_TRY_CONCAT_INNER_(a, b) a##b
#define ORVANE_TRY_ASSIGN_(result, lhs, expr)         \
  auto result = (expr);                               \
  if (!result.ok()) return std::move(result).error(); \
  lhs = std::move(result).value()
