#include "about_text.h"

#include <QCoreApplication>

#include "about_build_info.h"
#include "quillmark_version.h"

namespace quillmark {
namespace {

// Texts are marked where they stand (QT_TRANSLATE_NOOP) for lupdate to find.
std::string Tr(const char* text) { return QCoreApplication::translate("AboutText", text).toStdString(); }

}  // namespace

std::vector<std::string> AboutLines(const std::string& product_version, const std::string& maker_address,
                                    const std::string& online_address, const std::string& ini_filename) {
  std::vector<std::string> lines = {
      QCoreApplication::translate("AboutText", "Quillmark v. %1")
          .arg(QString::fromStdString(product_version))
          .toStdString(),
      "",
      Tr(QT_TRANSLATE_NOOP("AboutText", "“Quillmark”")),
      maker_address,
      "",
      Tr(QT_TRANSLATE_NOOP("AboutText",
                           "Before UTF-8 character encoding adoption, Lithuanians had used different character "
                           "encodings which were incompatible between each other.")),
      Tr(QT_TRANSLATE_NOOP("AboutText",
                           "“Quillmark” converts between legacy character encodings and modern UTF-8.")),
      "",
      Tr(QT_TRANSLATE_NOOP("AboutText", "“Quillmark” converts between:")),
      "\u2022 ASCII;",
      "\u2022 772/774/775;",
      "\u2022 770 (IBM Baltic);",
      "\u2022 771/773/KBL;",
      "\u2022 Windows-1257/Baltic-RIM/Latin-7/ISO-8859-13;",
      "\u2022 Latin-4/ISO-8859-4;",
      "\u2022 Latin-6/ISO-8859-10;",
      "\u2022 UTF-8;",
      "\u2022 UTF-8 BOM.",
      "",
  };
  // Without an online address its sentence is left out, with the empty line after it.
  if (!online_address.empty()) {
    lines.push_back(Tr(QT_TRANSLATE_NOOP(
        "AboutText", "Online version of \"Quillmark\" (HTML5 + JavaScript) is available at the address:")));
    lines.push_back(online_address);
    lines.push_back("");
  }
  lines.insert(lines.end(), {Tr(QT_TRANSLATE_NOOP("AboutText", "Last updated: 2021-07-04")), "",
                             Tr(QT_TRANSLATE_NOOP("AboutText", "INI file location:")), ini_filename});
  return lines;
}

std::vector<std::string> AboutLinesOfThisBuild(const std::string& ini_filename) {
  return AboutLines(QUILLMARK_PRODUCT_VERSION, QUILLMARK_MAKER_ADDRESS, QUILLMARK_ONLINE_ADDRESS, ini_filename);
}

}  // namespace quillmark
