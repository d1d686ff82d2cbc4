#include <QApplication>

#include "quillmark_form.h"
#include "standard_descriptors.h"
#include "toolkit.h"
#include "translations.h"

int main(int argc, char* argv[]) {
  quillmark::ReserveStandardDescriptors();
  // The layout is designed at 96 dpi; Qt scales it to the screen's density.
  QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillmark"));
  // Ties the window to its desktop entry (and so its icon) on Wayland.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(quillmark::kDesktopEntryName));

  // The user's language, before the window is built with its texts.
  const quillmark::Translations translations;
  quillmark::TQuillmarkForm QuillmarkForm(quillmark::TQuillmarkForm::DefaultIniFilename());
  QuillmarkForm.show();
  return QApplication::exec();
}
