// The exceptions that carry a failure out of deep code to a handler that can deal with
// it. Exception (code and text) and LoadFaultException (stored data that cannot be
// loaded) are caught by the commands that can recover; DieException (the operation cannot
// go on at all; it logs the call stack when made) and ShutdownException are caught only
// by the top-level handlers. Thrown by value, caught by reference. The texts are not
// owned: literals or static texts.
#pragma once

#include <cstdint>
#include <exception>

class Exception : public std::exception {
 public:
  Exception(int32_t errorCode, const char* message) noexcept
      : errorCode_(errorCode), message_(message) {}
  const char* what() const noexcept override;  // the empty text when there is none
  int32_t GetErrorCode() const noexcept { return errorCode_; }

 private:
  int32_t errorCode_;
  const char* message_;
};

class LoadFaultException : public Exception {
 public:
  LoadFaultException() noexcept : Exception(0, "load fault") {}
};

class DieException : public std::exception {
 public:
  explicit DieException(const char* message);  // logs the call stack
  const char* what() const noexcept override;

 private:
  const char* message_;
};

class ShutdownException : public std::exception {
 public:
  explicit ShutdownException(const char* message) noexcept : message_(message) {}
  const char* what() const noexcept override;

 private:
  const char* message_;
};
