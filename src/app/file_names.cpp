#include "file_names.h"

#include "text/errors.h"

namespace tolvane::gui {

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString FromBytes(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

QString ErrorText(const QString& file, const std::exception& e) {
  QString text = file;
  if (const auto* input = dynamic_cast<const InputError*>(&e); input && input->line() > 0)
    text += ':' + QString::number(input->line());
  return text + ": " + QString::fromLocal8Bit(e.what());
}

}  // namespace tolvane::gui
