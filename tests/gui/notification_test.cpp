// The desktop notification at the end of a long batch run: only for runs
// longer than 10 seconds that end while the window is shown but another one
// is active, with the number of converted files; over a real session bus to a
// small listener (this program started with --listen FILE, which owns the
// name org.freedesktop.Notifications and writes each notification into FILE);
// and nothing, without a hang, when there is no bus.
//
// CTest runs deliveredOverTheSessionBus inside `dbus-run-session` and
// nothingWithoutABus with a bus address that leads nowhere, each with
// QUILLMARK_BUS=present or absent; without that variable both skip.
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>

#include "form_controls.h"
#include "quillmark_form.h"
#include "scripted_toolkit.h"

using quillmark::ScriptedToolkit;
using quillmark::testing::BatchWindow;
using quillmark::testing::WriteFile;
using namespace std::chrono_literals;

namespace {

// The listener's side: what a notification server is given.
class NotificationsAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  NotificationsAdaptor(QObject* parent, QString file) : QDBusAbstractAdaptor(parent), file_(std::move(file)) {}

 public slots:
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout) {
    QFile out(file_);
    if (out.open(QIODevice::Append)) {
      const QStringList fields = {app_name, QString::number(replaces_id), app_icon, summary, body,
                                  actions.join(','), "desktop-entry=" + hints.value("desktop-entry").toString(),
                                  QString::number(expire_timeout)};
      out.write((fields.join(" | ") + "\n").toUtf8());
    }
    return ++last_id_;
  }
  QStringList GetCapabilities() { return {"body"}; }

 private:
  QString file_;
  uint last_id_ = 0;
};

int Listen(const QString& file) {
  QObject server;
  new NotificationsAdaptor(&server, file);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject("/org/freedesktop/Notifications", &server) ||
      !bus.registerService("org.freedesktop.Notifications"))
    return 1;
  return QCoreApplication::exec();
}

// A run over `files` text files in which every file takes `per_file` on the
// toolkit's clock.
struct TimedRun {
  TimedRun(const QTemporaryDir& dir, ScriptedToolkit& toolkit, int files, std::chrono::milliseconds per_file)
      : window(dir) {
    for (int i = 0; i < files; ++i) WriteFile(dir.filePath(QStringLiteral("in/%1.txt").arg(i)), "\xE0\n");
    window.input->setText(dir.filePath("in"));
    window.output->setText(dir.filePath("out"));
    toolkit.on_process_messages = [&toolkit, per_file] { toolkit.now += per_file; };
  }
  BatchWindow window;
};

bool BusExpected(const char* state) { return qEnvironmentVariable("QUILLMARK_BUS") == QLatin1String(state); }

}  // namespace

class NotificationTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyLongRunsEndingWhileAway_data();
  void onlyLongRunsEndingWhileAway();
  void deliveredOverTheSessionBus();
  void nothingWithoutABus();
};

void NotificationTest::onlyLongRunsEndingWhileAway_data() {
  QTest::addColumn<int>("files");
  QTest::addColumn<int>("msPerFile");
  QTest::addColumn<QString>("window");  // "away": shown, another window active; "active"; "hidden"
  QTest::addColumn<bool>("stop");       // Stop pressed during the third file
  QTest::addColumn<QString>("notice");  // summary | body; empty: none
  QTest::newRow("11 s, away") << 11 << 1000 << "away" << false
                              << "Batch conversion completed | Number of converted files: 11";
  QTest::newRow("10.5 s, away, stopped") << 7 << 3500 << "away" << true
                                         << "Batch conversion stopped | Number of converted files: 3";
  QTest::newRow("exactly 10 s: none") << 10 << 1000 << "away" << false << "";
  QTest::newRow("long, window active: none") << 11 << 1000 << "active" << false << "";
  QTest::newRow("long, window hidden: none") << 11 << 1000 << "hidden" << false << "";
}

void NotificationTest::onlyLongRunsEndingWhileAway() {
  QFETCH(int, files);
  QFETCH(int, msPerFile);
  QFETCH(QString, window);
  QFETCH(bool, stop);
  QFETCH(QString, notice);
  QTemporaryDir dir;
  ScriptedToolkit toolkit;
  TimedRun run(dir, toolkit, files, std::chrono::milliseconds(msPerFile));
  QWidget elsewhere;  // the window the user works in
  if (window != "hidden") {
    run.window.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&run.window.form));
  }
  QWidget* active = window == "active" ? static_cast<QWidget*>(&run.window.form) : &elsewhere;
  active->show();
  QApplication::setActiveWindow(active);
  QVERIFY(QTest::qWaitForWindowActive(active));
  int done = 0;
  if (stop) {
    toolkit.on_process_messages = [&] {
      toolkit.now += std::chrono::milliseconds(msPerFile);
      if (++done == 3) run.window.stop->click();
    };
  }

  run.window.start->click();
  QStringList shown;
  for (const auto& n : toolkit.notifications)
    shown << QString::fromStdString(n.summary) + " | " + QString::fromStdString(n.body);
  QCOMPARE(shown, notice.isEmpty() ? QStringList() : QStringList{notice});
}

void NotificationTest::deliveredOverTheSessionBus() {
  if (!BusExpected("present")) QSKIP("run by CTest inside dbus-run-session");
  QVERIFY(QDBusConnection::sessionBus().isConnected());
  QTemporaryDir dir;
  const QString received = dir.filePath("received");
  QProcess listener;
  listener.start(QCoreApplication::applicationFilePath(), {"--listen", received});
  QVERIFY(listener.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(
      QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications").value(), 10000);

  ScriptedToolkit toolkit;
  quillmark::QtToolkit real;
  toolkit.on_notify = [&real](const ScriptedToolkit::Notification& n) { return real.NotifyDesktop(n.summary, n.body); };
  TimedRun run(dir, toolkit, 12, 1s);
  run.window.form.show();
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
  run.window.start->click();

  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received) && QFile(received).size() > 0, 10000);
  QFile file(received);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(file.readAll()),
           QCoreApplication::applicationName() +
               " | 0 | org.quillmark.Quillmark | Batch conversion completed | Number of converted files: 12 |  | "
               "desktop-entry=org.quillmark.Quillmark | -1\n");
  listener.kill();
  listener.waitForFinished();
}

void NotificationTest::nothingWithoutABus() {
  if (!BusExpected("absent")) QSKIP("run by CTest with a bus address that leads nowhere");
  QVERIFY(!QDBusConnection::sessionBus().isConnected());
  quillmark::QtToolkit real;
  QElapsedTimer timer;
  timer.start();
  QVERIFY(!real.NotifyDesktop("Batch conversion completed", "Number of converted files: 1"));
  QVERIFY(timer.elapsed() < 5000);

  // And the window's run ends as usual.
  QTemporaryDir dir;
  ScriptedToolkit toolkit;
  toolkit.on_notify = [&real](const ScriptedToolkit::Notification& n) { return real.NotifyDesktop(n.summary, n.body); };
  TimedRun run(dir, toolkit, 11, 1s);
  run.window.form.show();
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
  run.window.start->click();
  QCOMPARE(toolkit.notifications.size(), std::size_t{1});
  QCOMPARE(run.window.results->toPlainText(), QStringLiteral("Conversion completed.\nNumber of converted files: 11"));
}

int main(int argc, char* argv[]) {
  if (argc == 3 && QByteArray(argv[1]) == "--listen") {
    QCoreApplication application(argc, argv);
    return Listen(QString::fromLocal8Bit(argv[2]));
  }
  QApplication application(argc, argv);
  NotificationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "notification_test.moc"
