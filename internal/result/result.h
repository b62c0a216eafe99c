// Error values and Result<T>: how every package reports failure.
#ifndef POLYCART_RESULT_RESULT_H_
#define POLYCART_RESULT_RESULT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace polycart {

/// A byte buffer as read from or written to a file.
using Bytes = std::vector<uint8_t>;

/// A failure: one message made where the fault was found, optionally
/// wrapping the error that caused it.
class Error {
 public:
  explicit Error(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}

  /// An error whose message is `context + ": " + cause.message()` and whose
  /// cause() is `cause`.
  static Error wrap(const std::string& context, Error cause);

  /// The whole text of the error, the causes' messages included.
  const std::string& message() const { return message_; }
  /// The wrapped cause, or nullptr.
  const Error* cause() const { return cause_.get(); }
  /// The innermost error of the chain (this one when nothing is wrapped).
  const Error& root() const;
  /// The system error number (errno) behind a failed system call, else 0.
  int code() const { return code_; }

 private:
  std::string message_;
  int code_ = 0;
  std::shared_ptr<const Error> cause_;
};

/// printf-style formatting into an Error.
Error Errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// A value of type T or an Error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

/// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::make_shared<Error>(std::move(error))) {}  // NOLINT

  bool ok() const { return err_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }

 private:
  std::shared_ptr<Error> err_;
};

using Status = Result<void>;

/// The successful Status.
inline Status Ok() { return Status(); }

}  // namespace polycart

/// Returns the error of a failed Status or Result expression from the
/// enclosing function.
#define POLYCART_RETURN_IF_ERROR(expr)                 \
  do {                                                 \
    auto polycart_r_ = (expr);                         \
    if (!polycart_r_.ok()) return polycart_r_.error(); \
  } while (0)

#endif  // POLYCART_RESULT_RESULT_H_
