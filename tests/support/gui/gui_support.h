// Helpers for driving the windows under QtTest, on the offscreen platform or
// on a real X server (the *_x11 tests).
//
// A modal dialog blocks the click that opens it, so its handling is queued
// first: OnModal<T>(action) waits for the active modal widget to be a T and
// then runs action on it. If none shows in time, or a check inside action
// fails, every modal widget still open is closed, so a failed test ends
// instead of waiting for ever (the ctest time limit backs this up).
#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QRgb>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/support/files.h"

class QAbstractButton;
class QFileDialog;
class QImage;
class QRect;
class QWidget;
class CMainDlg;
class CWizard;
class CPageTwo;

namespace guitest {

// Rejects every modal widget, innermost first.
void CloseAllModals();

template <typename T>
void OnModal(std::function<void(T*)> action, int timeoutMs = 20000) {
    auto* timer = new QTimer;
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action, timeoutMs]() {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (w == nullptr) {
            *waited += 10;
            if (*waited < timeoutMs) return;
            timer->stop();
            timer->deleteLater();
            delete waited;
            CloseAllModals();
            QTest::qFail("the expected modal dialog did not show", __FILE__, __LINE__);
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete waited;
        action(w);
        if (QTest::currentTestFailed()) CloseAllModals();
    });
    timer->start();
}

// A backstop for one test: after seconds, reports which modal widget is
// still open, fails the test and closes every modal.
class Watchdog {
public:
    explicit Watchdog(int seconds = 60);
    ~Watchdog();

private:
    QTimer m_timer;
};

// Clicks a check box or radio button on its indicator (its centre may lie
// beyond the indicator for a wide label), or a push button in its middle.
void Click(QAbstractButton* button);

// Chooses path in a (non-native) file dialog and accepts it.
void ChooseFile(QFileDialog* dialog, const QString& path);

// Expects the next modal to be a message box with exactly text; presses OK.
void ExpectMessage(const QString& text);

// Saves widget's image as <screenshot dir>/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);

// A fresh root folder for the bench (the shared test root, with paths as
// QString), and fresh application settings in it: what one test's wizard
// remembered is not the next one's start.
class TempRoot {
public:
    TempRoot();
    QString Path() const { return QString::fromStdString(m_root.path()); }
    QString File(const QString& rel) const { return Path() + "/" + rel; }

private:
    ::TempRoot m_root;
};

// Reads a whole text file as UTF-8 ("" when missing).
QString ReadFile(const QString& path);

// Page one: checks exactly the boxes given (control ids), then Next.
void ChooseAlgorithms(CWizard* wizard, const std::vector<int>& controls);

// A whole Settings command with generated data: the boxes given, keyNum
// keywords, dataLen MB, then edit (if any) on page two, then Finish.
void RunSettings(CMainDlg& dlg, std::initializer_list<int> controls, const QString& keyNum, const QString& dataLen,
                 std::function<void(CPageTwo*)> edit = nullptr);

// --- The screen itself (an X server), not a widget's own picture ---------

// What the screen shows in rect (global coordinates).
QImage ScreenImage(const QRect& rect);
// The whole screen saved as <screenshot dir>/<name>.png; returns the path.
QString SaveScreen(const QString& name);
// Share of the pixels of a and b (same size) that differ by more than
// tolerance in any channel; 1 when the sizes differ.
double DifferentShare(const QImage& a, const QImage& b, int tolerance = 24);
// Number of distinct colours in image (stops counting at limit).
int ColourCount(const QImage& image, int limit = 64);
// Share of the pixels of image within tolerance of colour.
double ShareOf(const QImage& image, QRgb colour, int tolerance = 8);
// "wm" when the tests run under a window manager, else "bare".
QString DisplayKind();
// A real click of the X server's pointer at a global point (xdotool); false
// when that tool is missing.
bool XClick(const QPoint& global);

}  // namespace guitest
