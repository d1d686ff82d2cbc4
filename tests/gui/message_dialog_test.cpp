// The message box as the program shows it, and the arithmetic that places it
// and the main window.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "message_dialog.h"
#include "placement.h"
#include "toolkit.h"

using quillmark::ScreenPoint;

// Checks the placement arithmetic on tables of numbers, then a real modal message box and the
// filter list of a real file dialog. Qt Test runs each method once per row of the table that its
// _data partner fills; columns are fetched by name, so the names in both must agree. The tables
// pin the formula down, and the box test calls the same PlaceOverParent with live sizes to show
// that the dialog follows it. Showing the box blocks, so it is inspected from a timer.
class MessageDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void placeOverParent_data();
  void placeOverParent();
  void centreOnScreen_data();
  void centreOnScreen();
  void informationBoxShownOverItsParent();
  void fileDialogFilter_data();
  void fileDialogFilter();
};

void MessageDialogTest::placeOverParent_data() {
  QTest::addColumn<QRect>("parent");
  QTest::addColumn<QSize>("dialog");
  QTest::addColumn<QPoint>("expected");
  // Half the size difference is added to the parent's corner: 100 + (948 - 300) / 2 = 424 and 50 +
  // (608 - 120) / 2 = 294.
  QTest::newRow("centred") << QRect(100, 50, 948, 608) << QSize(300, 120) << QPoint(424, 294);
  QTest::newRow("odd difference truncated down") << QRect(0, 0, 301, 121) << QSize(100, 20) << QPoint(100, 50);
  // Wider than the parent: it sticks out on both sides, and -101 / 2 is -50.
  QTest::newRow("odd negative difference toward zero") << QRect(0, 0, 200, 100) << QSize(301, 203)
                                                        << QPoint(-50, -51);
  // The result is not pulled back onto the screen: -500 + 324 = -176 and -300 + 244 = -56.
  QTest::newRow("parent partly off screen") << QRect(-500, -300, 948, 608) << QSize(300, 120) << QPoint(-176, -56);
}

void MessageDialogTest::placeOverParent() {
  QFETCH(QRect, parent);
  QFETCH(QSize, dialog);
  QFETCH(QPoint, expected);
  const ScreenPoint at = quillmark::PlaceOverParent(parent.x(), parent.y(), parent.width(), parent.height(),
                                                    dialog.width(), dialog.height());
  QCOMPARE(QPoint(at.left, at.top), expected);
}

void MessageDialogTest::centreOnScreen_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QSize>("window");
  QTest::addColumn<QPoint>("expected");
  QTest::newRow("full HD") << QSize(1920, 1080) << QSize(948, 608) << QPoint(486, 236);
  QTest::newRow("odd difference") << QSize(1921, 1081) << QSize(948, 608) << QPoint(486, 236);
  // (799 - 948) / 2 is -149 / 2, which integer division cuts to -74; rounding down would give -75.
  QTest::newRow("narrow screen, toward zero") << QSize(799, 1080) << QSize(948, 608) << QPoint(-74, 236);
  QTest::newRow("screen smaller than window") << QSize(640, 480) << QSize(948, 608) << QPoint(-154, -64);
}

void MessageDialogTest::centreOnScreen() {
  QFETCH(QSize, screen);
  QFETCH(QSize, window);
  QFETCH(QPoint, expected);
  const ScreenPoint at = quillmark::CentreOnScreen(screen.width(), screen.height(), window.width(), window.height());
  QCOMPARE(QPoint(at.left, at.top), expected);
}

// The real dialog, shown modally: looked at while it is open, then closed with OK.
void MessageDialogTest::informationBoxShownOverItsParent() {
  QWidget parent;
  parent.resize(948, 608);
  parent.move(100, 50);
  parent.show();
  QVERIFY(QTest::qWaitForWindowExposed(&parent));

  // Filled in while the box is open, because it is gone by the time ShowMessageDialog returns;
  // compared only afterwards.
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool on_top = false, modal = false;
  QPoint position, expected;
  // A QPointer turns null when its object is destroyed, which is how the end of the test sees that
  // the box was freed.
  QPointer<QMessageBox> seen;
  QTimer poll;
  poll.setInterval(10);
  connect(&poll, &QTimer::timeout, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A tick can come before the box exists or is visible; returning leaves the timer running for
    // another look 10 ms later.
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    seen = box;
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    // Button texts may carry '&' as the shortcut marker, so it is removed before the comparison
    // with "OK".
    for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
    on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    modal = box->isModal() && box->windowModality() == Qt::ApplicationModal;
    position = box->pos();
    // Uses the parent's actual position and size, since a window manager may not have honoured the
    // requested ones.
    const ScreenPoint at = quillmark::PlaceOverParent(parent.x(), parent.y(), parent.width(), parent.height(),
                                                      box->width(), box->height());
    expected = QPoint(at.left, at.top);
    // Comes last: the click ends the modal loop, and the box must not be touched after it.
    box->buttons().first()->click();
  });
  poll.start();
  // Keeps a failure from hanging the run: a dialog still open after 5 seconds is closed, so the
  // comparisons below can fail. With poll as context, the shot is dropped once poll is destroyed.
  QTimer::singleShot(5000, &poll, [] {
    if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
  });

  const quillmark::TModalResult result =
      quillmark::ShowMessageDialog("Error: Unable to open input file:\n/data/<a>.txt", quillmark::mtInformation,
                                   quillmark::mbOK, &parent);

  QCOMPARE(result, quillmark::mrOk);
  QCOMPARE(caption, QStringLiteral("Information"));
  QCOMPARE(icon, QMessageBox::Information);
  QCOMPARE(text, QStringLiteral("Error: Unable to open input file:\n/data/<a>.txt"));
  QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
  QVERIFY(on_top);
  QVERIFY(modal);
  QCOMPARE(position, expected);
  // Each call makes its own dialog and frees it before returning.
  QTRY_VERIFY(seen.isNull());
}

// Qt's dialog shows each filter's name as the program gives it ("All files
// (*.*)") and matches by the patterns Qt reads from it ("*": names without a
// dot too).
void MessageDialogTest::fileDialogFilter_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("open dialog") << "All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml"
                               << "All files (*.*) (*);;Text files (*.txt) (*.txt);;XML files (*.xml) (*.xml)"
                               << QStringList{"All files (*.*)", "Text files (*.txt)", "XML files (*.xml)"};
  QTest::newRow("save dialog, eFormFiller")
      << "ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt"
      << "ffdata files (*.ffdata) (*.ffdata);;XML files (*.xml) (*.xml);;Text files (*.txt) (*.txt)"
      << QStringList{"ffdata files (*.ffdata)", "XML files (*.xml)", "Text files (*.txt)"};
  // Semicolons between patterns become blanks, and the pattern list is appended in brackets to a
  // name that had none.
  QTest::newRow("several patterns, name without them") << "Sources|*.c;*.h" << "Sources (*.c *.h)"
                                                       << QStringList{"Sources"};
}

void MessageDialogTest::fileDialogFilter() {
  QFETCH(QString, filter);
  QFETCH(QString, expected);
  QFETCH(QStringList, shown);
  QCOMPARE(QString::fromStdString(quillmark::QtFileDialogFilter(filter.toStdString())), expected);
  QFileDialog dialog;
  // Only Qt's own dialog has child widgets to search. Hiding the details strips the last bracketed
  // pattern list, so "All files (*.*) (*)" is listed as "All files (*.*)".
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(expected);
  const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(types != nullptr);
  QStringList items;
  for (int i = 0; i < types->count(); ++i) items << types->itemText(i);
  QCOMPARE(items, shown);
}

QTEST_MAIN(MessageDialogTest)
#include "message_dialog_test.moc"
