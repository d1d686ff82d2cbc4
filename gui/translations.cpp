#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace quillmark {

Translations::Translations(const QLocale& locale) {
  // ":/i18n/quillmark_lt.qm", compiled from translations/quillmark_lt.ts.
  program_loaded_ = program_.load(locale, QStringLiteral("quillmark"), QStringLiteral("_"), QStringLiteral(":/i18n"));
  if (program_loaded_) QCoreApplication::installTranslator(&program_);
  // Qt's own words in its file dialogs; only with the program's language, so
  // a window never mixes two languages other than English.
  if (program_loaded_) {
    const QString qt_translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    qt_loaded_ = qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), qt_translations) ||
                 qt_.load(locale, QStringLiteral("qt"), QStringLiteral("_"), qt_translations);
    if (qt_loaded_) QCoreApplication::installTranslator(&qt_);
  }
}

Translations::~Translations() {
  if (qt_loaded_) QCoreApplication::removeTranslator(&qt_);
  if (program_loaded_) QCoreApplication::removeTranslator(&program_);
}

}  // namespace quillmark
