// The error convention of the proxy engine, the inspection ports and the use log: a step that can
// fail returns an Error (a step that also yields something returns a struct holding one beside
// its product). An Error holds the message a user can act on; a default one means the step
// succeeded. Asynchronous I/O gives an error_code where it happens (kAwaitErrorAsValue); the step
// that sees it turns it into an Error that says what it was doing.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vostek {

class [[nodiscard]] Error {
 public:
  Error() = default;
  // An empty message is no error.
  Error(std::string message) : message_(std::move(message)) {}
  Error(const char* message) : message_(message) {}

  bool Failed() const { return !message_.empty(); }
  explicit operator bool() const { return Failed(); }
  const std::string& Message() const { return message_; }

  friend bool operator==(const Error& error, std::string_view text) { return error.message_ == text; }
  friend std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.message_; }

 private:
  std::string message_;
};

}  // namespace vostek
