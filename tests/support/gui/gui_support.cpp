/*
 * Drives the application's Qt windows from tests and measures the pictures they leave. A step that
 * meets a modal dialog queues its handler through OnModal before the click that opens the dialog:
 * ExpectMessage only queues, so the caller clicks afterwards, while RunSettings queues and then
 * clicks by itself. A failed QVERIFY or QCOMPARE returns only from the function or lambda it
 * stands in, so callers run on until a check of their own stops them. The image helpers convert to
 * RGB32 first, so that pixels compare as plain 8-bit channels.
 */
#include "tests/support/gui/gui_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <QWizard>
#include <set>

#include "ui/main_dlg.h"
#include "ui/page_one.h"
#include "ui/page_two.h"
#include "ui/wizard.h"

namespace guitest {

TempRoot::TempRoot() {
    // m_root is built before this body runs, so Path() already names the fresh folder. setPath
    // affects only QSettings objects created later, so the bench must exist before the windows
    // that read settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Path() + "/settings");
}

void CloseAllModals() {
    // Closing one dialog can bring up another, or a dialog may refuse to close; the bound ends the
    // loop either way.
    for (int guard = 0; guard < 20; ++guard) {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr) return;
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
        QApplication::processEvents();
    }
}

// The timer fires only while an event loop runs, a modal dialog's own loop included; a test
// spinning without one is not interrupted.
Watchdog::Watchdog(int seconds) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, []() {
        QWidget* w = QApplication::activeModalWidget();
        QString what = w ? QString("%1 \"%2\" \"%3\"")
                               .arg(w->metaObject()->className(), w->windowTitle(),
                                    qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text()
                                                                 : QString())
                         : QStringLiteral("none");
        // The description is taken and printed before the modals are closed, since afterwards
        // there is no active one left to name.
        qWarning("watchdog: the test did not finish; open modal: %s", qPrintable(what));
        CloseAllModals();
        QTest::qFail("watchdog expired", __FILE__, __LINE__);
    });
    m_timer.start(seconds * 1000);
}

Watchdog::~Watchdog() { m_timer.stop(); }

void Click(QAbstractButton* button) {
    QVERIFY(button != nullptr);
    QPoint at = button->rect().center();
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        QStyleOptionButton opt;
        // The style places the indicator from the rectangle, state and layout direction in opt, so
        // these must be the button's own.
        opt.initFrom(button);
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        at = button->style()
                 ->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt,
                                  button)
                 .center();
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

void ChooseFile(QFileDialog* dialog, const QString& path) {
    // selectFile leaves the name box alone while it has the focus, so the
    // path is typed into the box itself, as a user would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    // accept() may leave the dialog open, so it is retried with the event loop running in between:
    // 100 attempts of 20 ms give about 2 seconds. The path is set again on each attempt.
    for (int attempt = 0; attempt < 100 && dialog->isVisible(); ++attempt) {
        name->setText(path);
        // accept() is virtual, so the call through QDialog still runs the file dialog's own
        // version.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
        if (dialog->isVisible()) QTest::qWait(20);
    }
    QVERIFY2(!dialog->isVisible(), "the file dialog did not take the file");
}

void ExpectMessage(const QString& text) {
    // text is captured by value because the handler runs after ExpectMessage has returned.
    OnModal<QMessageBox>([text](QMessageBox* box) {
        // All values are read before the box is dismissed and compared only after it, so a failed
        // comparison, which returns early, cannot leave the box open.
        const QString shown = box->text();
        const QString caption = box->windowTitle();
        const int buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        QCOMPARE(shown, text);
        QCOMPARE(caption, QStringLiteral("Velmark"));
        QCOMPARE(buttons, 1);
    });
}

namespace {

QString ScreenshotPath(const QString& name) {
    QString dir = qEnvironmentVariable("VELMARK_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::currentPath() + "/screenshots";
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

}  // namespace

QString SaveScreenshot(QWidget* widget, const QString& name) {
    const QString path = ScreenshotPath(name);
    // grab() renders the widget itself, so windows covering it do not show in the picture.
    widget->grab().save(path);
    return path;
}

void ChooseAlgorithms(CWizard* w, const std::vector<int>& controls) {
    auto* one = w->findChild<CPageOne*>();
    QVERIFY(one != nullptr);
    QCOMPARE(w->currentPage(), one);
    for (int i = 0; i < kAlgorithmBoxCount; ++i) {
        QCheckBox* box = one->Box(AlgorithmBoxes()[i].controlId);
        const bool want =
            std::find(controls.begin(), controls.end(), AlgorithmBoxes()[i].controlId) != controls.end();
        // A click toggles, so only boxes in the wrong state get one: with A checked and only B
        // wanted, both A and B are clicked.
        if (box->isChecked() != want) Click(box);
    }
    Click(w->button(QWizard::NextButton));
}

void RunSettings(CMainDlg& dlg, std::initializer_list<int> controls, const QString& keyNum, const QString& dataLen,
                 std::function<void(CPageTwo*)> edit) {
    // An initializer_list does not own its elements, so the queued handler gets a vector of its
    // own.
    const std::vector<int> boxes(controls);
    OnModal<CWizard>([boxes, keyNum, dataLen, edit](CWizard* w) {
        ChooseAlgorithms(w, boxes);
        auto* two = w->findChild<CPageTwo*>();
        // Also stops the handler when ChooseAlgorithms failed and the wizard never left page one.
        QCOMPARE(w->currentPage(), two);
        two->findChild<QLineEdit*>(QString::number(IDC_KEY_NUM))->setText(keyNum);
        two->findChild<QLineEdit*>(QString::number(IDC_DATA_LEN))->setText(dataLen);
        // Runs after both fields are filled, so edit may overwrite them.
        if (edit) edit(two);
        Click(w->button(QWizard::FinishButton));
        QVERIFY(!w->isVisible());
    });
    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
}

QImage ScreenImage(const QRect& rect) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 is the root window: what the X server shows, windows,
    // decorations and all, wherever they stand.
    return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QString SaveScreen(const QString& name) {
    const QString path = ScreenshotPath(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    return path;
}

double DifferentShare(const QImage& a, const QImage& b, int tolerance) {
    // Two null images also count as wholly different, which keeps the division below from meeting
    // zero pixels.
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long differ = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            // A pixel counts once however many channels differ, and a difference equal to
            // tolerance still passes: with 24, 24 is the same and 25 differs.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differ;
        }
    return static_cast<double>(differ) / (static_cast<double>(x.width()) * x.height());
}

int ColourCount(const QImage& image, int limit) {
    std::set<QRgb> seen;
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            seen.insert(x.pixel(c, r) & 0xffffff);
            // Reaching limit means "at least that many": with 64, an image of 5000 colours gives
            // 64.
            if (static_cast<int>(seen.size()) >= limit) return limit;
        }
    return static_cast<int>(seen.size());
}

double ShareOf(const QImage& image, QRgb colour, int tolerance) {
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    if (x.isNull()) return 0;
    long near = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r);
            // The bounds are inclusive: a channel of 100 with tolerance 8 accepts 92 to 108.
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++near;
        }
    return static_cast<double>(near) / (static_cast<double>(x.width()) * x.height());
}

QString DisplayKind() { return qEnvironmentVariable("VELMARK_X_WM") == "openbox" ? "wm" : "bare"; }

bool XClick(const QPoint& global) {
    const QString tool = QStandardPaths::findExecutable("xdotool");
    if (tool.isEmpty()) return false;
    // --sync waits for the pointer to arrive before the click is sent. execute() blocks until the
    // tool exits, so the windows of this process handle the click only once the caller runs the
    // event loop; a failed start or nonzero exit gives false too.
    return QProcess::execute(tool, {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()),
                                    "click", "1"}) == 0;
}

QString ReadFile(const QString& path) { return QString::fromStdString(ReadFileBytes(path.toStdString())); }

}  // namespace guitest
