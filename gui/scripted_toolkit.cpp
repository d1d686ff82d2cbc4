/*
 * Records each toolkit call before answering it from preset results or queues, so a hook already
 * finds the current call in the records. The three dialogs share Answer, which uses up one queue
 * entry per call. Instances must be destroyed in reverse order of construction, because each puts
 * back the toolkit it replaced.
 */
#include "scripted_toolkit.h"

#include <QCoreApplication>

namespace quillmark {

ScriptedToolkit::ScriptedToolkit() : previous_(InstallToolkit(this)) {}

ScriptedToolkit::~ScriptedToolkit() { InstallToolkit(previous_); }

TModalResult ScriptedToolkit::MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                                           QWidget* AParent) {
  messages.push_back({AMsg, ADlgType, AButtons, AParent});
  if (on_message) on_message(messages.back());
  // Read after the hook, which can therefore still choose the reply to this very message.
  return message_result;
}

std::optional<std::string> ScriptedToolkit::Answer(std::deque<std::optional<std::string>>& answers) {
  if (answers.empty()) {
    // A queued nullopt is a planned cancel and is not counted: with one entry queued, a second
    // dialog raises this to 1.
    ++unanswered_dialogs;
    return std::nullopt;
  }
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedToolkit::ExecuteOpenDialog(QWidget* /*parent*/, const std::string& filter) {
  open_requests.push_back({filter, {}});
  return Answer(open_answers);
}

std::optional<std::string> ScriptedToolkit::ExecuteSaveDialog(QWidget* /*parent*/, const std::string& filter) {
  save_requests.push_back({filter, {}});
  return Answer(save_answers);
}

std::optional<std::string> ScriptedToolkit::SelectDirectory(QWidget* /*parent*/, const std::string& title,
                                                            const std::string& start_directory) {
  directory_requests.push_back({title, start_directory});
  return Answer(directory_answers);
}

bool ScriptedToolkit::OpenDocument(const std::string& path) {
  opened_documents.push_back(path);
  return open_document_result;
}

void ScriptedToolkit::ProcessMessages() {
  ++process_messages_calls;
  // Pending events (repaints, posted clicks) still get handled, as in the real loop.
  QCoreApplication::processEvents();
  // Runs last, with the counter already raised, so a hook can act on the third call, say.
  if (on_process_messages) on_process_messages();
}

std::vector<std::string> ScriptedToolkit::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Message& m : messages) texts.push_back(m.text);
  return texts;
}

}  // namespace quillmark
