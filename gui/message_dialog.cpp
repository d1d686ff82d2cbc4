#include "message_dialog.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <array>
#include <utility>

#include "placement.h"

namespace quillmark {
namespace {

constexpr std::array<std::pair<TMsgDlgBtn, QMessageBox::StandardButton>, 9> kButtons = {{
    {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},
    {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel},
    {mbAbort, QMessageBox::Abort},
    {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
    {mbClose, QMessageBox::Close},
    {mbHelp, QMessageBox::Help},
}};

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
    if (over == nullptr || event->spontaneous()) return;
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
    case mtWarning: icon = QMessageBox::Warning; caption = QStringLiteral("Warning"); break;
    case mtError: icon = QMessageBox::Critical; caption = QStringLiteral("Error"); break;
    case mtInformation: icon = QMessageBox::Information; caption = QStringLiteral("Information"); break;
    case mtConfirmation: icon = QMessageBox::Question; caption = QStringLiteral("Confirmation"); break;
    case mtCustom: break;
  }
  QMessageBox::StandardButtons standard = QMessageBox::NoButton;
  for (const auto& [ours, qt] : kButtons)
    if ((buttons & ours) != 0) standard |= qt;

  auto box = std::make_unique<PlacedMessageBox>(icon, caption, QString::fromUtf8(message), standard, parent);
  // Plain text: a message may hold a path with "<" in it.
  box->setTextFormat(Qt::PlainText);
  // Modality first: setting it clears the stay-on-top flag.
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
  return box;
}

TModalResult ShowMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* parent) {
  // Freed when this returns, also when showing it throws.
  const std::unique_ptr<QMessageBox> box = CreateMessageDialog(message, type, buttons, parent);
  box->exec();
  return ModalResultOf(box->standardButton(box->clickedButton()));
}

}  // namespace quillmark
