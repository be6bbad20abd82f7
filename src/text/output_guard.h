#pragma once
// The files an output may never be written over: the HEX file being read,
// the reader's project, its lock. A target names one of them however it is
// spelled: through a symbolic or a hard link, with ./ and ../, through
// /proc/self/cwd or a linked folder; and a target that is not there yet is
// the project that is not there yet when both would stand under one name in
// one folder. Every writer of the front ends (-o, --save, --export-ulist, the
// window's exports) asks here before it writes.
#include <filesystem>
#include <span>
#include <string>

namespace tolvane {

struct KeptFile {
  std::filesystem::path path;
  std::string what;  // for the message: "the HEX file being listed", "the project file"
};

// Whether a and b are one file, or would be once made: the same file when
// both are there (device and inode, links followed), else the same name in
// the same folder (the folders compared by device and inode), a dangling
// link taken for the place it leads to.
bool SameFileOrPlace(const std::filesystem::path& a, const std::filesystem::path& b);

// Why `target` may not be written: "is the HEX file being listed", with the
// kept file's name where the target spells it otherwise; empty when it may.
std::string OutputTargetRefusal(const std::filesystem::path& target, std::span<const KeptFile> kept);

}  // namespace tolvane
