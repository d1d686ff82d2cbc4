// Between the window's texts (QString) and the program's bytes: file names
// travel as the file system's bytes, other texts as UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QString>
#include <string>

namespace quillmark {

// A path as the file system's bytes (nothing trimmed), from an edit field.
inline std::string PathText(const QLineEdit* edit) { return QFile::encodeName(edit->text()).toStdString(); }
inline std::string PathText(const QString& text) { return QFile::encodeName(text).toStdString(); }

// A path's bytes as the window shows them.
inline QString PathQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// UTF-8 bytes as a window text.
inline QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace quillmark
