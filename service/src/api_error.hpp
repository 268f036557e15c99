#pragma once
// The one error type of request handlers: an HTTP status and a `detail` that the
// client shows to the user unchanged.

#include <stdexcept>
#include <string>

namespace tessaron::service {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string detail) : std::runtime_error(detail), status_(status), detail_(std::move(detail)) {}
  int status() const { return status_; }
  const std::string& detail() const { return detail_; }

 private:
  int status_;
  std::string detail_;
};

}  // namespace tessaron::service
