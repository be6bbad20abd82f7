#pragma once
// Errors the core raises. Every one carries a message a user can read; where the
// place in an input file is known it carries that too, so a front end can write
// "FILE:LINE: message".
#include <cstddef>
#include <stdexcept>
#include <string>

namespace tolvane {

// A text that should have been a number of some base and is not
// (for example "'G1' is not a hexadecimal number").
class ConversionError : public std::runtime_error {
 public:
  ConversionError(std::string text, const std::string& message) : std::runtime_error(message), text_(std::move(text)) {}
  // The offending text as it was handed to the conversion.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A problem with an input or output file. line() is the 1-based line of the
// file the problem was found on, or 0 when no line applies.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message, std::size_t line = 0) : std::runtime_error(message), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

}  // namespace tolvane
