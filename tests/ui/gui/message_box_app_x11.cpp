// The desktop application run the way a user runs it: the real program
// (bin/velmark, through CMainApp and the main window's own event loop) on an
// X server, its 算法测试 button clicked through the server with nothing set,
// and the message box that answers looked at on the screen itself.
//
// The screen is read with a plain GetImage of the root window (what the
// server displays). xwd -root is not used: it rebuilds the picture window by
// window, and a window that lies wholly inside another window of the same
// client comes out black there although the screen shows it.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/gui/gui_support.h"
#include "ui/main_app.h"
#include "ui/main_dlg.h"

using namespace guitest;

namespace {

constexpr int kLong = 120000;  // ms: generous, for a loaded two-core machine

QString Run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The viewable top-level windows called "Velmark" and where their insides
// stand on the screen (frames excluded). xwininfo gives the absolute place;
// xdotool's own geometry counts a window manager's frame in twice.
QList<QRect> VelmarkWindows(const QString& xdotool, const QString& xwininfo) {
    QList<QRect> out;
    for (const QString& id : Run(xdotool, {"search", "--onlyvisible", "--name", "^Velmark$"}).split('\n')) {
        if (id.isEmpty()) continue;
        int x = 0, y = 0, w = 0, h = 0;
        for (QString line : Run(xwininfo, {"-id", id}).split('\n')) {
            line = line.trimmed();
            const int value = line.section(':', 1).trimmed().toInt();
            if (line.startsWith("Absolute upper-left X:")) x = value;
            if (line.startsWith("Absolute upper-left Y:")) y = value;
            if (line.startsWith("Width:")) w = value;
            if (line.startsWith("Height:")) h = value;
        }
        if (w > 1 && h > 1) out << QRect(x, y, w, h);
    }
    return out;
}

// Where the main window of that size has its 算法测试 button: the same
// window built here with the application's fonts lays itself out alike.
QPoint TestButtonCentre(const QSize& size) {
    CMainApp::SetUpFonts();
    CMainDlg dlg;
    dlg.setAttribute(Qt::WA_DontShowOnScreen);
    dlg.resize(size);
    dlg.show();
    QApplication::processEvents();
    auto* button = dlg.findChild<QPushButton*>("1003");
    const QPoint at = button != nullptr ? button->mapTo(&dlg, button->rect().center()) : QPoint(-1, -1);
    dlg.hide();
    return at;
}

}  // namespace

class MessageBoxAppX11 : public QObject {
    Q_OBJECT
private slots:
    void boxIsReadableOnScreen();
};

void MessageBoxAppX11::boxIsReadableOnScreen() {
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    if (xdotool.isEmpty() || xwininfo.isEmpty()) QSKIP("xdotool or xwininfo is not installed");
    const QString program = QCoreApplication::applicationDirPath() + "/velmark";
    QVERIFY2(QFileInfo::exists(program), qPrintable(program + " is missing"));

    QTemporaryDir home, root;
    QVERIFY(home.isValid() && root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("VELMARK_ROOT", root.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    QVERIFY2(app.waitForStarted(kLong), qPrintable(app.errorString()));
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.kill();
            p.waitForFinished(kLong);
        }
    } stop{app};

    QList<QRect> windows;
    QTRY_VERIFY_WITH_TIMEOUT((windows = VelmarkWindows(xdotool, xwininfo)).size() == 1, kLong);
    const QRect main = windows.front();
    // Painted once its buttons are on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(ColourCount(ScreenImage(main)) > 8, kLong);

    const QPoint button = TestButtonCentre(main.size());
    QVERIFY(button.x() >= 0);
    QVERIFY(XClick(main.topLeft() + button));

    // With nothing set the test refuses with a message box over the window.
    QRect box;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QRect& r : VelmarkWindows(xdotool, xwininfo))
                if (r != main && r.width() < main.width()) box = r;
            return box.isValid();
        }(),
        kLong);

    // Its inside shows its light background, its text and its button: not
    // one colour, and not black.
    const auto readable = [&box] {
        const QImage inside = ScreenImage(box);
        return ShareOf(inside, qRgb(0, 0, 0), 16) < 0.5 && ColourCount(inside) > 4;
    };
    const bool shown = QTest::qWaitFor(readable, kLong);
    const QString shot = SaveScreen("x11_message_box_app_" + DisplayKind());
    QVERIFY2(shown, qPrintable("the message box's inside is black or blank on the screen, see " + shot));
}

QTEST_MAIN(MessageBoxAppX11)
#include "message_box_app_x11.moc"
