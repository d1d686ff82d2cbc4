// A toolkit for tests: records every message and request, answers the dialogs
// from queues filled beforehand, and never shows a window. Installed for the
// lifetime of the object.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit.h"

namespace quillmark {

class ScriptedToolkit final : public Toolkit {
 public:
  struct Message {
    std::string text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    QWidget* parent;
  };
  struct DialogRequest {
    std::string filter_or_title;  // the filter of a file dialog, the title of a directory chooser
    std::string start_directory;
  };

  ScriptedToolkit();
  ~ScriptedToolkit() override;
  ScriptedToolkit(const ScriptedToolkit&) = delete;
  ScriptedToolkit& operator=(const ScriptedToolkit&) = delete;

  // Answers, taken front first; none (or an empty queue) means the user cancelled.
  std::deque<std::optional<std::string>> open_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::deque<std::optional<std::string>> directory_answers;
  TModalResult message_result = mrOk;
  bool open_document_result = true;  // whether a handler could be started

  // What happened, in order.
  std::vector<Message> messages;
  std::vector<DialogRequest> open_requests;
  std::vector<DialogRequest> save_requests;
  std::vector<DialogRequest> directory_requests;
  std::vector<std::string> opened_documents;
  int process_messages_calls = 0;
  int unanswered_dialogs = 0;  // dialogs asked for with an empty queue

  // Run inside MessageDlgEx / ProcessMessages, as a user acting while the
  // program waits (for example a click on "Stop" during a batch run).
  std::function<void(const Message&)> on_message;
  std::function<void()> on_process_messages;

  TModalResult MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                            QWidget* AParent) override;
  std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter) override;
  std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter) override;
  std::optional<std::string> SelectDirectory(QWidget* parent, const std::string& title,
                                             const std::string& start_directory) override;
  bool OpenDocument(const std::string& path) override;
  void ProcessMessages() override;

  // The texts of all messages shown so far.
  [[nodiscard]] std::vector<std::string> MessageTexts() const;

 private:
  std::optional<std::string> Answer(std::deque<std::optional<std::string>>& answers);

  Toolkit* previous_;
};

}  // namespace quillmark
