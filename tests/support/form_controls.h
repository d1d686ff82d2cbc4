// What the window tests share: controls found by object name, a user's
// choice in a list, files written and read whole, and the window with its
// "Batch convert" tab in front.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "quillmark_form.h"

namespace quillmark::testing {

template <typename T>
T* Control(const QWidget& form, const char* name) {
  T* control = form.findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

// A caption as the user reads it: the mnemonic marker "&" left out ("&&" is a
// plain "&").
inline QString WithoutMnemonic(QString caption) {
  for (qsizetype i = 0; i < caption.size(); ++i)
    if (caption[i] == '&') caption.remove(i, 1);
  return caption;
}

// What a click on an entry of the open list does.
inline void Choose(QComboBox* list, int position) {
  list->setCurrentIndex(position);
  emit list->activated(position);
}

// Creates the directories above `path` as needed.
inline void WriteFile(const QString& path, const QByteArray& content) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(content), content.size());
}

inline std::optional<QByteArray> ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The window with the batch tab in front, converting Windows-1257 to UTF-8,
// one file after another: the window then handles its events exactly once
// after each file, which is what a scripted toolkit's event hook counts on.
// Tests of a run on several workers set `form.state.batch_jobs` themselves.
struct BatchWindow {
  explicit BatchWindow(const QTemporaryDir& dir) : form(dir.filePath("Quillmark.ini").toStdString()) {
    form.state.batch_jobs = 1;
    Control<QTabWidget>(form, "QuillmarkPageControl")->setCurrentWidget(Control<QWidget>(form, "TabSheetBatchConvert"));
    Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), 5);
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
  }

  // The rows of the state table: both buttons and the window's cursor.
  QString ButtonsAndCursor() const {
    return QStringLiteral("Start %1, Stop %2, %3 cursor")
        .arg(start->isEnabled() ? "enabled" : "disabled", stop->isEnabled() ? "enabled" : "disabled",
             form.cursor().shape() == Qt::WaitCursor ? "busy" : "default");
  }

  TQuillmarkForm form;
  QLineEdit* input = Control<QLineEdit>(form, "InputDirectoryNameEdit");
  QLineEdit* output = Control<QLineEdit>(form, "OutputDirectoryNameEdit");
  QLineEdit* extensions = Control<QLineEdit>(form, "FileExtensionsEdit");
  QCheckBox* subdirectories = Control<QCheckBox>(form, "IncludeSubdirectoriesCheckBox");
  QPushButton* choose_input = Control<QPushButton>(form, "OpenInputDirectoryButton");
  QPushButton* choose_output = Control<QPushButton>(form, "OpenOutputDirectoryButton");
  QPushButton* start = Control<QPushButton>(form, "StartBatchConversionButton");
  QPushButton* stop = Control<QPushButton>(form, "StopBatchConversionButton");
  QLabel* label = Control<QLabel>(form, "ConvertProgressLabel");
  QProgressBar* bar = Control<QProgressBar>(form, "ConvertProgressBar");
  QPlainTextEdit* results = Control<QPlainTextEdit>(form, "ResultsMemo");
  QPlainTextEdit* output_text = Control<QPlainTextEdit>(form, "OutputMemo");
};

}  // namespace quillmark::testing
