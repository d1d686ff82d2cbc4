#include "quillmark_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <cstdlib>
#include <exception>
#include <limits>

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
#include "window_texts.h"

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

// The icon the package installs into the hicolor theme: from the desktop's
// theme when it has it, else the same pictures built into the program.
QIcon WindowIcon() {
  QIcon built_in;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    built_in.addFile(QStringLiteral(":/icons/%1x%1.png").arg(size), QSize(size, size));
  return QIcon::fromTheme(QString::fromLatin1(kDesktopEntryName), built_in);
}

}  // namespace

TQuillmarkForm::TQuillmarkForm(std::string ini_filename, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TQuillmarkForm>()),
      single_file_page_(*this, *ui),
      batch_page_(*this, *ui) {
  state.ini_filename = std::move(ini_filename);
  ui->setupUi(this);
  // A stored extension list longer than a line edit's default 32767
  // characters would be cut, and the cut list saved.
  ui->FileExtensionsEdit->setMaxLength(std::numeric_limits<int>::max());
  setWindowIcon(WindowIcon());
  setAcceptDrops(true);  // a dropped file opens as the input file
  ConnectHandlers();
  ConnectKeys();
  FormCreate(this);
}

TQuillmarkForm::~TQuillmarkForm() = default;

std::string TQuillmarkForm::DefaultIniFilename() {
  // Qt gives no folder for one whose name is no UTF-8 (the program's own
  // link, read as bytes, does).
  std::string directory = ExecutableDirectory();
  if (directory.empty()) directory = PathText(QCoreApplication::applicationDirPath());
  return SettingsFileLocation(directory, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

void TQuillmarkForm::ConnectHandlers() {
  // In a window smaller than its contents, Tab scrolls to the control it
  // reaches; a mnemonic (Alt+R) or a click on a label did not, and the user
  // changed a list out of sight.
  // (Tied to the area, which outlives ui while the window closes.)
  QScrollArea* area = ui->FormScrollArea;
  connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
    QWidget* contents = area->widget();
    if (now != nullptr && contents != nullptr && contents->isAncestorOf(now)) area->ensureWidgetVisible(now);
  });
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

void TQuillmarkForm::ConnectKeys() {
  // As a dialog's default button: a click, so a disabled button (Start during
  // a run) ignores it.
  for (QLineEdit* name : {ui->InputFileNameEdit, ui->OutputFileNameEdit})
    connect(name, &QLineEdit::returnPressed, ui->ConvertSingleFileButton, &QPushButton::click);
  for (QLineEdit* field : {ui->InputDirectoryNameEdit, ui->OutputDirectoryNameEdit, ui->FileExtensionsEdit})
    connect(field, &QLineEdit::returnPressed, ui->StartBatchConversionButton, &QPushButton::click);

  // Ctrl+O opens what the tab in front works on; from "About" the input file.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this, [this] {
    if (ui->QuillmarkPageControl->currentWidget() == ui->TabSheetBatchConvert) {
      ui->OpenInputDirectoryButton->click();
      return;
    }
    ui->QuillmarkPageControl->setCurrentWidget(ui->TabSheetSingle);
    ui->OpenInputFileButton->click();
  });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
          [this] { ui->QuillmarkPageControl->setCurrentWidget(ui->TabSheetAbout); });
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
  remembered_place_ = loaded.window;

  RunStep([&] {
    ui->FileExtensionsEdit->setText(QString::fromStdString(state.file_extensions_string));
    extensions_shown_ = ui->FileExtensionsEdit->text();
  });
  RunStep([&] {
    if (state.include_subdirectories) ui->IncludeSubdirectoriesCheckBox->setChecked(true);
  });

  RunStep([&] {
    ui->InputFileFormatComboBox->clear();
    for (int i = 0; i < static_cast<int>(kCharsetListEntries.size()); ++i)
      ui->InputFileFormatComboBox->addItem(WindowTexts::CharsetEntry(i));
    if (state.eformfiller_enabled) state.input_charset_select = kKbl;
    SelectPosition(ui->InputFileFormatComboBox, state.input_charset_select + 1);
  });
  RunStep([&] {
    ui->OutputFileFormatComboBox->clear();
    for (int i = 1; i < static_cast<int>(kCharsetListEntries.size()); ++i)
      ui->OutputFileFormatComboBox->addItem(WindowTexts::CharsetEntry(i));
    if (state.eformfiller_enabled) state.output_charset_select = kUtf8Bom;
    SelectPosition(ui->OutputFileFormatComboBox, state.output_charset_select);
  });
  RunStep([&] {
    ui->OutputFileComboBox->clear();
    ui->OutputFileComboBox->addItem(WindowTexts::AutoNamingEntry(0));
    ui->OutputFileComboBox->addItem(WindowTexts::AutoNamingEntry(1));
    if (state.eformfiller_enabled) {
      ui->OutputFileComboBox->addItem(WindowTexts::AutoNamingEntry(kFfdataScheme));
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
  auto area = [](const QRect& r) { return WindowRect{r.x(), r.y(), r.width(), r.height()}; };
  // Where the user left it, while that still lies on a screen.
  if (remembered_place_) {
    const WindowRect& was = *remembered_place_;
    if (const QScreen* on = QGuiApplication::screenAt(QRect(was.left, was.top, was.width, was.height).center())) {
      const WindowRect fitted = FitOnScreen(was, area(on->availableGeometry()));
      resize(fitted.width, fitted.height);
      // Qt sends no place for a window left where it starts, at (0, 0), and
      // the window manager would choose one: moved off it first, it sends it.
      if (fitted.left == 0 && fitted.top == 0) move(1, 1);
      move(fitted.left, fitted.top);
      placed_ = WindowRect{x(), y(), width(), height()};
      return;
    }
  }
  // Otherwise as designed, smaller where the screen is (the contents then
  // scroll), centred on the screen.
  const WindowRect fitted = FitOnScreen({0, 0, width(), height()}, area(screen()->availableGeometry()));
  resize(fitted.width, fitted.height);
  const QRect whole_screen = screen()->geometry();
  const ScreenPoint at = CentreOnScreen(whole_screen.width(), whole_screen.height(), width(), height());
  move(at.left, at.top);
  placed_ = WindowRect{x(), y(), width(), height()};
}

void TQuillmarkForm::FormClose(QObject* /*Sender*/, QCloseEvent* /*CloseAction*/) {
  state.input_charset_select = ui->InputFileFormatComboBox->currentIndex() - 1;
  state.output_charset_select = ui->OutputFileFormatComboBox->currentIndex();
  if (ui->FileExtensionsEdit->text() != extensions_shown_)
    state.file_extensions_string = ui->FileExtensionsEdit->text().toStdString();
  state.include_subdirectories = ui->IncludeSubdirectoriesCheckBox->isChecked();

  Settings current;
  current.input_charset_select = state.input_charset_select;
  current.output_charset_select = state.output_charset_select;
  current.autofilenaming_charset_select = state.autofilenaming_charset_select;
  current.open_file_after_conversion_select = state.open_file_after_conversion_select;
  current.file_extensions = state.file_extensions_string;
  current.include_subdirectories = state.include_subdirectories;
  if (placed_ && !isMaximized() && !isFullScreen()) {
    // Kept as the next start places it: placed before it is shown, a window
    // has no frame yet, and X11 window managers put its inside there (kept
    // as the frame's, it came back a title bar lower each time); Qt's
    // other platforms put the frame. Found where it was placed, either way,
    // it was not moved by its user.
    const WindowRect inside{geometry().x(), geometry().y(), width(), height()};
    const WindowRect frame{x(), y(), width(), height()};
    const bool inside_is_placed = QGuiApplication::platformName() == QLatin1String("xcb");
    if (inside != *placed_ && frame != *placed_) current.window = inside_is_placed ? inside : frame;
  }

  SaveOutcome outcome = SaveOutcome::kFailed;
  int error = 0;
  const std::string target = SettingsSaveTarget(state.ini_filename, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  RunStep([&] {
    outcome = SaveSettings(state.ini_filename, current, state.file_extensions_string_default, &error, target);
  });
  if (outcome == SaveOutcome::kFailed)
    MessageDlgEx(WindowTexts::SettingsNotWritten(target, error).toStdString(), mtInformation, mbOK, this);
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

// What the tab in front takes: on "Batch convert" a directory (a file is
// refused, and the pointer shows it), elsewhere a file.
void TQuillmarkForm::dragEnterEvent(QDragEnterEvent* event) {
  const bool batch_tab = ui->QuillmarkPageControl->currentWidget() == ui->TabSheetBatchConvert;
  if (batch_tab ? BatchPage::DraggedInputDirectory(event->mimeData()).has_value()
                : SingleFilePage::DraggedInputFile(event->mimeData()).has_value())
    event->acceptProposedAction();
}

void TQuillmarkForm::dropEvent(QDropEvent* event) {
  if (ui->QuillmarkPageControl->currentWidget() == ui->TabSheetBatchConvert) {
    const std::optional<std::string> directory = BatchPage::DraggedInputDirectory(event->mimeData());
    if (!directory) return;
    event->acceptProposedAction();
    batch_page_.OpenInputDirectory(*directory);
    return;
  }
  const std::optional<std::string> dropped = SingleFilePage::DraggedInputFile(event->mimeData());
  if (!dropped) return;
  event->acceptProposedAction();
  ui->QuillmarkPageControl->setCurrentWidget(ui->TabSheetSingle);  // from "About", show where it went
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
  const QString detected = WindowTexts::AutodetectedLine(outcome);
  if (single_tab && !detected.isEmpty()) {
    AppendResultLine(detected.toStdString());
    const QString uncertain = WindowTexts::DetectionUncertainLine(outcome);
    if (!uncertain.isEmpty()) AppendResultLine(uncertain.toStdString());
  }
  if (outcome.failed()) {
    ShowMessage(WindowTexts::FailureMessage(outcome.error).toStdString());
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
