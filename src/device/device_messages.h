#pragma once
// What the device readers tell about their input: a file, a line, a text.
// A reader that cannot use a file throws InputError with the line; one that
// can use part of it goes on and leaves a message here.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/errors.h"

namespace tolvane {

struct DeviceMessage {
  std::filesystem::path file;
  std::size_t line = 0;  // 1-based; 0: the file as a whole
  std::string text;
  bool leftOut = false;  // the device (or the file) was left out

  // "FILE:LINE: text" (no line: "FILE: text"), the file name's control
  // characters escaped.
  std::string ToString() const;
};
using DeviceMessages = std::vector<DeviceMessage>;

// A device file that cannot be used: the message of an InputError with the
// file it was found in.
class DeviceFileError : public InputError {
 public:
  DeviceFileError(std::filesystem::path file, const std::string& message, std::size_t line = 0)
      : InputError(message, line), file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }
  // The same as a message of a device left out.
  DeviceMessage ToMessage() const { return {file_, line(), what(), true}; }

 private:
  std::filesystem::path file_;
};

// Runs read(); an InputError it throws becomes a DeviceFileError naming file.
template <class Read>
auto ReadingFile(const std::filesystem::path& file, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const DeviceFileError&) {
    throw;
  } catch (const InputError& e) {
    throw DeviceFileError(file, e.what(), e.line());
  }
}

// A text from an input for a message: control characters (and DEL) as \n,
// \r, \t or \xHH, a backslash as \\; everything else as it is.
std::string EscapeControls(std::string_view text);

}  // namespace tolvane
