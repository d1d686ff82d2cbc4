// The window's language. The program's own texts are English; for a user whose
// locale asks for another language the program has (Lithuanian), its
// translation, built into the program, is installed for as long as this
// object lives, with Qt's own translation for the standard dialogs where the
// system has one. Installed before the window is built, it makes every text
// of the window that language.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace quillmark {

class Translations {
 public:
  // `locale`: the user's, QLocale(), which Qt takes from LANG and LC_*.
  explicit Translations(const QLocale& locale = QLocale());
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  // Whether the program has a translation for the locale (false for English).
  [[nodiscard]] bool loaded() const { return program_loaded_; }

 private:
  QTranslator program_;
  QTranslator qt_;
  bool program_loaded_ = false;
  bool qt_loaded_ = false;
};

}  // namespace quillmark
