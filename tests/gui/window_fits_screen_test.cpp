// The window on a small screen: on 1280 x 720 at scale 1 it opens at its
// designed size; on 1280 x 900 at scale 2 (640 x 450 scaled pixels) it opens
// smaller and its contents scroll, with every control at least its minimum
// size and reachable in full (scrolled to at once when it is narrower than the
// window, part by part when wider). The screen comes from the environment (CTest
// runs this once per screen); QUILLMARK_TEST_SCREEN names it, as
// WIDTHxHEIGHT@SCALE, so a test run on another screen fails instead of
// passing for the wrong reason.
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "form_controls.h"
#include "quillmark_form.h"

using quillmark::TQuillmarkForm;
using quillmark::testing::Control;

class WindowFitsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithinTheScreen();
  void everyControlWholeAndReachable_data();
  void everyControlWholeAndReachable();
  void mnemonicScrollsToItsControl();

 private:
  QTemporaryDir dir_;
};

void WindowFitsScreenTest::opensWithinTheScreen() {
  const QStringList screen = qEnvironmentVariable("QUILLMARK_TEST_SCREEN").split(QRegularExpression("[x@]"));
  QCOMPARE(screen.size(), 3);
  const qreal scale = screen[2].toDouble();
  const QSize logical(qRound(screen[0].toInt() / scale), qRound(screen[1].toInt() / scale));
  QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), logical);

  TQuillmarkForm form(dir_.filePath("Quillmark.ini").toStdString());
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QRect available = form.screen()->availableGeometry();
  QVERIFY2(available.contains(form.frameGeometry()),
           qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                          .arg(form.frameGeometry().x())
                          .arg(form.frameGeometry().y())
                          .arg(form.frameGeometry().width())
                          .arg(form.frameGeometry().height())));
  auto* scroll = Control<QScrollArea>(form, "FormScrollArea");
  const bool designed_size_fits = logical.width() >= 948 + 8 && logical.height() >= 608 + 40;
  if (designed_size_fits) {
    QCOMPARE(form.size(), QSize(948, 608));
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
  } else {
    QVERIFY(form.width() < 948 || form.height() < 608);
    QVERIFY(scroll->verticalScrollBar()->isVisible() || scroll->horizontalScrollBar()->isVisible());
  }
}

void WindowFitsScreenTest::everyControlWholeAndReachable_data() {
  QTest::addColumn<int>("tab");
  QTest::newRow("Single file") << 0;
  QTest::newRow("Batch convert") << 1;
  QTest::newRow("About") << 2;
}

// Scrolled to, each control of the tab in front (and below the tabs) shows
// whole in the window, at no less than its minimum size.
void WindowFitsScreenTest::everyControlWholeAndReachable() {
  QFETCH(int, tab);
  TQuillmarkForm form(dir_.filePath("Quillmark.ini").toStdString());
  Control<QTabWidget>(form, "QuillmarkPageControl")->setCurrentIndex(tab);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* scroll = Control<QScrollArea>(form, "FormScrollArea");
  QWidget* viewport = scroll->viewport();
  int checked = 0;
  for (QWidget* control : Control<QWidget>(form, "FormContents")->findChildren<QWidget*>()) {
    if (!control->isVisible() || control->objectName().isEmpty() || control->objectName().startsWith("qt_")) continue;
    // A control held smaller by design (the results area) counts at that size.
    const QSize minimum =
        control->minimumSizeHint().expandedTo(control->minimumSize()).boundedTo(control->maximumSize());
    QVERIFY2(control->width() >= minimum.width() && control->height() >= minimum.height(),
             qPrintable(control->objectName()));
    ++checked;
    // Wider than the window (a field, a tab page): inside what scrolling reaches.
    QWidget* contents = scroll->widget();
    QVERIFY2(contents->rect().contains(QRect(control->mapTo(contents, QPoint(0, 0)), control->size())),
             qPrintable(control->objectName()));
    if (control->width() > viewport->width() || control->height() > viewport->height()) continue;
    scroll->ensureWidgetVisible(control, 0, 0);
    const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
    QVERIFY2(viewport->rect().contains(shown), qPrintable(control->objectName()));
  }
  QVERIFY(checked >= 6);  // the tab's controls and the ones below
}

// In a window too small for its contents, a control reached by its mnemonic
// scrolls into view, as one reached by Tab does.
void WindowFitsScreenTest::mnemonicScrollsToItsControl() {
  TQuillmarkForm form(dir_.filePath("Quillmark.ini").toStdString());
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.resize(700, 260);
  auto* scroll = Control<QScrollArea>(form, "FormScrollArea");
  auto* output_charset = Control<QWidget>(form, "OutputFileFormatComboBox");
  QWidget* viewport = scroll->viewport();
  // The list is wider than the window: in view is all of its height and some of it.
  const auto shown = [&] {
    const QRect at(output_charset->mapTo(viewport, QPoint(0, 0)), output_charset->size());
    return at.top() >= 0 && at.bottom() <= viewport->rect().bottom() && at.intersects(viewport->rect());
  };
  QTRY_VERIFY(!shown());  // the list lies below what the small window shows
  QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
  QTRY_COMPARE(QApplication::focusWidget(), output_charset);
  QTRY_VERIFY(shown());
}

QTEST_MAIN(WindowFitsScreenTest)
#include "window_fits_screen_test.moc"
