#include "quillmark_form.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QShowEvent>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "about_page.h"
#include "auto_naming.h"
#include "charset_table.h"
#include "extension_list.h"
#include "path_text.h"
#include "placement.h"
#include "report.h"
#include "settings.h"
#include "ui_quillmark_form.h"

namespace quillmark {
namespace {

// A position outside the list leaves the selection as it is.
void SelectPosition(QComboBox* list, int position) {
  if (position >= 0 && position < list->count()) list->setCurrentIndex(position);
}

// Each start-up step runs even when an earlier one failed; a failed step
// leaves the defaults in place.
template <typename Step>
void RunStep(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

TQuillmarkForm::TQuillmarkForm(std::string ini_filename, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TQuillmarkForm>()),
      single_file_page_(*this, *ui),
      batch_page_(*this, *ui) {
  state.ini_filename = std::move(ini_filename);
  ui->setupUi(this);
  setAcceptDrops(true);  // a dropped file opens as the input file
  ConnectHandlers();
  FormCreate(this);
}

TQuillmarkForm::~TQuillmarkForm() = default;

std::string TQuillmarkForm::DefaultIniFilename() {
  return IniFilenameForDirectory(PathText(QCoreApplication::applicationDirPath()));
}

void TQuillmarkForm::ConnectHandlers() {
  // The lists report user choices only (activated), so selections made by the
  // program never run their handlers.
  connect(ui->OutputFileComboBox, &QComboBox::activated, this,
          [this] { OutputFileComboBoxChange(ui->OutputFileComboBox); });
  connect(ui->InputFileFormatComboBox, &QComboBox::activated, this,
          [this] { InputFileFormatComboBoxChange(ui->InputFileFormatComboBox); });
  connect(ui->OutputFileFormatComboBox, &QComboBox::activated, this,
          [this] { OutputFileFormatComboBoxChange(ui->OutputFileFormatComboBox); });
  // Edits by the user only (typing, pasting), not the program's setText.
  connect(ui->InputFileNameEdit, &QLineEdit::textEdited, this,
          [this] { InputFileNameEditChange(ui->InputFileNameEdit); });
  connect(ui->OpenOutputFileCheckBox, &QCheckBox::toggled, this,
          [this] { OpenOutputFileCheckBoxChange(ui->OpenOutputFileCheckBox); });
  connect(ui->IncludeSubdirectoriesCheckBox, &QCheckBox::toggled, this,
          [this] { IncludeSubdirectoriesCheckBoxChange(ui->IncludeSubdirectoriesCheckBox); });
  connect(ui->OpenInputFileButton, &QPushButton::clicked, this,
          [this] { OpenInputFileButtonClick(ui->OpenInputFileButton); });
  connect(ui->ConvertSingleFileButton, &QPushButton::clicked, this,
          [this] { ConvertSingleFileButtonClick(ui->ConvertSingleFileButton); });
  connect(ui->OpenOutputFileButton, &QPushButton::clicked, this,
          [this] { OpenOutputFileButtonClick(ui->OpenOutputFileButton); });
  connect(ui->OpenInputDirectoryButton, &QPushButton::clicked, this,
          [this] { OpenInputDirectoryButtonClick(ui->OpenInputDirectoryButton); });
  connect(ui->OpenOutputDirectoryButton, &QPushButton::clicked, this,
          [this] { OpenOutputDirectoryButtonClick(ui->OpenOutputDirectoryButton); });
  connect(ui->StartBatchConversionButton, &QPushButton::clicked, this,
          [this] { StartBatchConversionButtonClick(ui->StartBatchConversionButton); });
  connect(ui->StopBatchConversionButton, &QPushButton::clicked, this,
          [this] { StopBatchConversionButtonClick(ui->StopBatchConversionButton); });
}

void TQuillmarkForm::FormCreate(QObject* /*Sender*/) {
  RunStep([&] { ui->QuillmarkPageControl->setCurrentWidget(ui->TabSheetSingle); });

  state.file_extensions_string_default = kDefaultFileExtensions;
  state.input_directory.clear();
  state.old_input_directory.clear();
  state.output_directory.clear();
  state.old_output_directory.clear();
  state.file_extensions_string.clear();
  state.stop_conversion = false;

  RunStep([&] {
    ui->OutputMemo->clear();
    ui->ResultsMemo->clear();
  });

  Settings loaded;
  loaded.file_extensions = state.file_extensions_string_default;
  RunStep([&] { loaded = LoadSettings(state.ini_filename, state.file_extensions_string_default).values; });
  state.input_charset_select = loaded.input_charset_select;
  state.output_charset_select = loaded.output_charset_select;
  state.autofilenaming_charset_select = loaded.autofilenaming_charset_select;
  state.open_file_after_conversion_select = loaded.open_file_after_conversion_select;
  state.file_extensions_string = loaded.file_extensions;
  state.include_subdirectories = loaded.include_subdirectories;
  state.eformfiller_enabled = loaded.eFormFiller;

  RunStep([&] { ui->FileExtensionsEdit->setText(QString::fromStdString(state.file_extensions_string)); });
  RunStep([&] {
    if (state.include_subdirectories) ui->IncludeSubdirectoriesCheckBox->setChecked(true);
  });

  RunStep([&] {
    ui->InputFileFormatComboBox->clear();
    for (const char* entry : kCharsetListEntries) ui->InputFileFormatComboBox->addItem(QString::fromUtf8(entry));
    if (state.eformfiller_enabled) state.input_charset_select = kKbl;
    SelectPosition(ui->InputFileFormatComboBox, state.input_charset_select + 1);
  });
  RunStep([&] {
    ui->OutputFileFormatComboBox->clear();
    for (std::size_t i = 1; i < kCharsetListEntries.size(); ++i)
      ui->OutputFileFormatComboBox->addItem(QString::fromUtf8(kCharsetListEntries[i]));
    if (state.eformfiller_enabled) state.output_charset_select = kUtf8Bom;
    SelectPosition(ui->OutputFileFormatComboBox, state.output_charset_select);
  });
  RunStep([&] {
    ui->OutputFileComboBox->clear();
    ui->OutputFileComboBox->addItem(QString::fromUtf8(kAutoNamingEntries[0]));
    ui->OutputFileComboBox->addItem(QString::fromUtf8(kAutoNamingEntries[1]));
    if (state.eformfiller_enabled) {
      ui->OutputFileComboBox->addItem(QString::fromUtf8(kAutoNamingEntries[kFfdataScheme]));
      SelectPosition(ui->OutputFileComboBox, kFfdataScheme);
    } else {
      SelectPosition(ui->OutputFileComboBox, state.autofilenaming_charset_select);
    }
    OutputFileComboBoxChange(this);
  });

  RunStep([&] {
    if (state.open_file_after_conversion_select) ui->OpenOutputFileCheckBox->setChecked(true);
  });
  RunStep([&] { ui->OutputFileNameEdit->clear(); });

  RunStep([&] {
    AboutPage(*ui->AboutMemo).Fill(state.ini_filename);
  });
}

void TQuillmarkForm::FormShow(QObject* /*Sender*/) {
  const QRect whole_screen = screen()->geometry();
  const ScreenPoint at = CentreOnScreen(whole_screen.width(), whole_screen.height(), width(), height());
  move(at.left, at.top);
}

void TQuillmarkForm::FormClose(QObject* /*Sender*/, QCloseEvent* /*CloseAction*/) {
  state.input_charset_select = ui->InputFileFormatComboBox->currentIndex() - 1;
  state.output_charset_select = ui->OutputFileFormatComboBox->currentIndex();
  state.file_extensions_string = ui->FileExtensionsEdit->text().toStdString();
  state.include_subdirectories = ui->IncludeSubdirectoriesCheckBox->isChecked();

  Settings current;
  current.input_charset_select = state.input_charset_select;
  current.output_charset_select = state.output_charset_select;
  current.autofilenaming_charset_select = state.autofilenaming_charset_select;
  current.open_file_after_conversion_select = state.open_file_after_conversion_select;
  current.file_extensions = state.file_extensions_string;
  current.include_subdirectories = state.include_subdirectories;

  SaveOutcome outcome = SaveOutcome::kFailed;
  RunStep([&] { outcome = SaveSettings(state.ini_filename, current, state.file_extensions_string_default); });
  if (outcome == SaveOutcome::kFailed)
    MessageDlgEx(kUnableToWriteSettingsMessage + state.ini_filename, mtInformation, mbOK, this);
}

void TQuillmarkForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
}

void TQuillmarkForm::closeEvent(QCloseEvent* event) {
  // A batch run still going on would otherwise carry on unseen after the
  // window has gone: it ends after its current file, as with Stop.
  if (batch_page_.running()) StopBatchConversionButtonClick(this);
  FormClose(this, event);
  event->accept();
}

void TQuillmarkForm::InputFileFormatComboBoxChange(QObject* /*Sender*/) {
  state.input_charset_select = ui->InputFileFormatComboBox->currentIndex() - 1;
}

void TQuillmarkForm::OutputFileFormatComboBoxChange(QObject* /*Sender*/) {
  state.output_charset_select = ui->OutputFileFormatComboBox->currentIndex();
}

void TQuillmarkForm::dragEnterEvent(QDragEnterEvent* event) {
  if (SingleFilePage::DraggedInputFile(event->mimeData())) event->acceptProposedAction();
}

void TQuillmarkForm::dropEvent(QDropEvent* event) {
  const std::optional<std::string> dropped = SingleFilePage::DraggedInputFile(event->mimeData());
  if (!dropped) return;
  event->acceptProposedAction();
  OpenInputFile(*dropped);
}

TModalResult TQuillmarkForm::MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                                          QWidget* AParent) {
  return CurrentToolkit().MessageDlgEx(AMsg, ADlgType, AButtons, AParent);
}

void TQuillmarkForm::ShowMessage(const std::string& message) { MessageDlgEx(message, mtInformation, mbOK, this); }

void TQuillmarkForm::SelectedCharsets(int& from, int& to) const {
  // No selection (-1) gives values outside the charsets, which the conversion refuses.
  from = ui->InputFileFormatComboBox->currentIndex() - 1;
  to = ui->OutputFileFormatComboBox->currentIndex();
}

ConversionOutcome TQuillmarkForm::ConvertLithuanianFile(const std::string& input_filename_string,
                                                        const std::string& output_filename_string) {
  ConversionRequest request;
  request.input_path = input_filename_string;
  request.output_path = output_filename_string;
  SelectedCharsets(request.from, request.to);
  const ConversionOutcome outcome = ConvertFile(request);
  ShowConversion(output_filename_string, outcome);
  state.number_of_replaced_letters = outcome.replaced_letters;
  if (!outcome.failed()) {
    state.input_charset_select = outcome.input_charset;
    state.output_charset_select = outcome.output_charset;
  }
  return outcome;
}

void TQuillmarkForm::ShowConversion(const std::string& output_filename, const ConversionOutcome& outcome) {
  const bool single_tab = SingleFileTabActive();
  if (single_tab) {
    ui->OutputMemo->clear();
    ui->ResultsMemo->clear();
  }
  // The list's own entry text names the detected charset.
  if (single_tab && !AutodetectedLine(outcome).empty()) {
    AppendResultLine(kAutodetectedPrefix +
                     ui->InputFileFormatComboBox->itemText(outcome.autodetected_charset + 1).toStdString());
    if (outcome.detection_ambiguous)
      AppendResultLine(kDetectionUncertainPrefix +
                       ui->InputFileFormatComboBox->itemText(outcome.detection_runner_up + 1).toStdString());
  }
  if (outcome.failed()) {
    ShowMessage(FailureMessage(outcome.error));
    if (outcome.error.kind != ConversionError::kOutputUnwritable) {
      EnableSingleFileButtons();
      SetDefaultCursor();
    }
    return;
  }
  if (!outcome.copied() && IsUtf8Charset(outcome.output_charset) && single_tab) ShowOutputFile(output_filename);
}

bool TQuillmarkForm::SingleFileTabActive() const {
  return ui->QuillmarkPageControl->currentWidget() == ui->TabSheetSingle;
}

void TQuillmarkForm::AppendResultLine(const std::string& line) { ui->ResultsMemo->appendPlainText(Utf8(line)); }

void TQuillmarkForm::ShowOutputFile(const std::string& path) {
  // Never blocks and never grows without end: a FIFO opens without waiting
  // and, like a device, shows nothing; a regular file shows its first MiB.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  QByteArray bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(kOutputShownBytes + 1);
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes.truncate(got);
  }
  ::close(fd);
  if (bytes.isEmpty()) return;
  const bool cut = bytes.size() > kOutputShownBytes;
  if (cut) {
    // Cut before a character whose bytes go past the limit.
    qsizetype end = kOutputShownBytes;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
  }
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  if (cut) text += QLatin1Char('\n') + QString::fromUtf8(kOutputNotShownLine);
  ui->OutputMemo->setPlainText(text);
}

void TQuillmarkForm::EnableSingleFileButtons() {
  ui->ConvertSingleFileButton->setEnabled(true);
  ui->OpenInputFileButton->setEnabled(true);
  ui->OpenOutputFileButton->setEnabled(true);
}

void TQuillmarkForm::SetDefaultCursor() { unsetCursor(); }

void TQuillmarkForm::SetBusyCursor() { setCursor(Qt::WaitCursor); }

}  // namespace quillmark
