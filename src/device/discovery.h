#pragma once
// Finding the device include files and naming the devices.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The full names of the regular files in `dir` whose names match p18*.inc
// without regard to case, sorted by file name without regard to case.
// A missing or unreadable folder gives an empty list.
std::vector<std::string> FindIncFiles(const std::filesystem::path& dir);

// Turns found file names into device names: a name whose extension is not .INC
// or that does not begin with P18 (both without regard to case) is dropped;
// "p18f452.inc" becomes "18f452", "p18f452.old.inc" "18f452".
std::vector<std::string> DeviceNamesFromFiles(const std::vector<std::string>& files);

// Whether the file is a device's include file: it holds the line the register
// list starts with ("Register Files", where the include reader begins) within
// its first 64 KB. gputils' device files have it in their first 3 KB; its
// p18cxxx.inc (which only includes the others) and p18macro.inc (macros) have
// none. Reads no further than that line; a file that cannot be read, or is not
// a regular file, is none.
bool IsDeviceIncFile(const std::filesystem::path& file);

// The first bytes of a regular file, read a block at a time until `enough`
// says so for what was read or maxBytes are read. Empty for a file that is
// missing, cannot be read or is not a regular file (a FIFO is never waited for).
std::string ReadFileHead(const std::filesystem::path& file, std::size_t maxBytes,
                         const std::function<bool(std::string_view head)>& enough);

// The whole of a regular file of device data. Throws InputError when it is
// missing, cannot be read, is not a regular file (a FIFO is never waited for)
// or is larger than kMaxInputFileBytes.
std::string ReadDeviceFile(const std::filesystem::path& file);

// The device names found in dir, in the order of FindIncFiles, of the files
// that IsDeviceIncFile takes.
std::vector<std::string> ListDevices(const std::filesystem::path& dir);

// The include file of `device` in incPath: incPath + "P" + device + ".inc" when
// that exists, otherwise a file in that folder whose name matches it without
// regard to case. Gives the exact name when neither exists (so the caller's
// error names what was looked for).
std::filesystem::path IncFilePath(const std::string& incPath, const std::string& device);

// gputils' header folder when it exists, else an empty text. Ends with '/'.
std::string DefaultIncDir();

}  // namespace tolvane
