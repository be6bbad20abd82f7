#pragma once
// File names between Qt and the core: the core takes paths of local 8-bit
// names, the window shows QStrings; and the window's way of naming a file's
// fault ("FILE:LINE: message").
#include <QFile>
#include <QString>
#include <exception>
#include <filesystem>
#include <string>

namespace tolvane::gui {

std::filesystem::path ToPath(const QString& fileName);
QString FromPath(const std::filesystem::path& path);
// A name the core holds in local 8-bit text (a device's, a file's).
QString FromBytes(const std::string& text);
// "FILE:LINE: message", or "FILE: message" where no line is known.
QString ErrorText(const QString& file, const std::exception& e);

}  // namespace tolvane::gui
