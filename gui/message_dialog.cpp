/*
 * Maps the toolkit's dialog type and button bits to a QMessageBox, and Qt's answer back to a modal
 * result. CreateMessageDialog walks kButtons twice, first to collect Qt's flags and then to
 * relabel the buttons made from them; ShowMessageDialog runs the box and reads the clicked button
 * through ModalResultOf. The place over the parent is worked out only in PlacedMessageBox's show
 * handler.
 */
#include "message_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QShowEvent>
#include <array>
#include <utility>

#include "placement.h"

namespace quillmark {
namespace {

struct Button {
  TMsgDlgBtn ours;
  QMessageBox::StandardButton qt;
  const char* text;  // the program's own, so that it follows the program's language
};
// The texts are only marked for translation here, as the table is built at compile time; Tr looks
// them up for each dialog. A row added here needs its case in ModalResultOf too, or its click
// gives mrNone.
constexpr std::array<Button, 9> kButtons = {{
    {mbYes, QMessageBox::Yes, QT_TRANSLATE_NOOP("MessageDialog", "Yes")},
    {mbNo, QMessageBox::No, QT_TRANSLATE_NOOP("MessageDialog", "No")},
    {mbOK, QMessageBox::Ok, QT_TRANSLATE_NOOP("MessageDialog", "OK")},
    {mbCancel, QMessageBox::Cancel, QT_TRANSLATE_NOOP("MessageDialog", "Cancel")},
    {mbAbort, QMessageBox::Abort, QT_TRANSLATE_NOOP("MessageDialog", "Abort")},
    {mbRetry, QMessageBox::Retry, QT_TRANSLATE_NOOP("MessageDialog", "Retry")},
    {mbIgnore, QMessageBox::Ignore, QT_TRANSLATE_NOOP("MessageDialog", "Ignore")},
    {mbClose, QMessageBox::Close, QT_TRANSLATE_NOOP("MessageDialog", "Close")},
    {mbHelp, QMessageBox::Help, QT_TRANSLATE_NOOP("MessageDialog", "Help")},
}};

// The context has to equal the one in the QT_TRANSLATE_NOOP marks; without a match Qt returns the
// source text.
QString Tr(const char* text) { return QCoreApplication::translate("MessageDialog", text); }

TModalResult ModalResultOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    case QMessageBox::Close: return mrClose;
    case QMessageBox::Help: return mrHelp;
    default: return mrNone;
  }
}

// QMessageBox settles its size in its own show handler, which runs before the
// window appears on screen; placing it right after that uses its final size.
class PlacedMessageBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    const QWidget* over = parentWidget();
    // A spontaneous show comes from the window system, as on restoring a minimised window, and
    // must not undo a move by the user.
    if (over == nullptr || event->spontaneous()) return;
    // A child widget's x and y count from its own parent, so the top-level window supplies the
    // screen position.
    over = over->window();
    const ScreenPoint at = PlaceOverParent(over->x(), over->y(), over->width(), over->height(), width(), height());
    move(at.left, at.top);
  }
};

}  // namespace

std::unique_ptr<QMessageBox> CreateMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                                 QWidget* parent) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption = QCoreApplication::applicationName();
  switch (type) {
    case mtWarning: icon = QMessageBox::Warning; caption = Tr(QT_TRANSLATE_NOOP("MessageDialog", "Warning")); break;
    case mtError: icon = QMessageBox::Critical; caption = Tr(QT_TRANSLATE_NOOP("MessageDialog", "Error")); break;
    case mtInformation:
      icon = QMessageBox::Information;
      caption = Tr(QT_TRANSLATE_NOOP("MessageDialog", "Information"));
      break;
    case mtConfirmation:
      icon = QMessageBox::Question;
      caption = Tr(QT_TRANSLATE_NOOP("MessageDialog", "Confirmation"));
      break;
    case mtCustom: break;
  }
  QMessageBox::StandardButtons standard = QMessageBox::NoButton;
  for (const Button& button : kButtons)
    if ((buttons & button.ours) != 0) standard |= button.qt;

  auto box = std::make_unique<PlacedMessageBox>(icon, caption, QString::fromUtf8(message), standard, parent);
  // button() is null for those not asked for.
  for (const Button& button : kButtons)
    if (QAbstractButton* shown = box->button(button.qt)) shown->setText(Tr(button.text));
  // Plain text: a message may hold a path with "<" in it.
  box->setTextFormat(Qt::PlainText);
  // Modality first: setting it clears the stay-on-top flag.
  box->setWindowModality(Qt::ApplicationModal);
  // Added to the flags the box has, and before it is shown, since setWindowFlags hides a visible
  // window.
  box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
  return box;
}

TModalResult ShowMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* parent) {
  // Freed when this returns, also when showing it throws.
  const std::unique_ptr<QMessageBox> box = CreateMessageDialog(message, type, buttons, parent);
  box->exec();
  // Needs the box still alive; no clicked button gives NoButton and so mrNone.
  return ModalResultOf(box->standardButton(box->clickedButton()));
}

}  // namespace quillmark
