// Between the window's texts (QString) and the program's bytes: file names
// travel as the file system's bytes, other texts as UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QString>
#include <string>

#include "io_error.h"

namespace quillmark {

// A path as the file system's bytes (nothing trimmed), from an edit field.
inline std::string PathText(const QLineEdit* edit) { return QFile::encodeName(edit->text()).toStdString(); }
inline std::string PathText(const QString& text) { return QFile::encodeName(text).toStdString(); }

// A path's bytes as the window shows them.
inline QString PathQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// UTF-8 bytes as a window text.
inline QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A path's bytes as a message or report line shows them: controls and bytes
// that are no UTF-8 escaped (\xe0), so no name splits a line and two names
// in a legacy charset never look alike.
inline QString ShownQString(const std::string& path) { return Utf8(ShownPath(path)); }

}  // namespace quillmark
