#pragma once

#include <utility>

// An owned file descriptor, closed when its owner goes away.
namespace orvane {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Closes the descriptor now, if one is held; errors are not reported.
  void reset();

  // Closes the descriptor and reports close's own error as an errno value
  // (0 when it succeeded or nothing was held).
  int close();

  // Gives the descriptor up without closing it and returns it (-1 when
  // none was held); closing it is then the caller's business, or nobody's.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace orvane
