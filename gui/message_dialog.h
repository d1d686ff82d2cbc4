// The one message box of the program: the type's icon and caption, the
// message and the buttons, modal, above every window of the desktop, and
// centred over a parent window by PlaceOverParent.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

#include "toolkit.h"

namespace quillmark {

// A new, not yet shown dialog: caption "Information" (with its icon) for the
// information type, one button per member of `buttons`. When shown it takes
// the place PlaceOverParent gives over `parent`, computed from the size it has
// just before appearing.
[[nodiscard]] std::unique_ptr<QMessageBox> CreateMessageDialog(const std::string& message, TMsgDlgType type,
                                                                TMsgDlgButtons buttons, QWidget* parent);

// Creates the dialog, shows it modally, destroys it and returns the button
// that closed it.
TModalResult ShowMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, QWidget* parent);

}  // namespace quillmark
