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
#include <QWidget>

namespace guitest {

void CloseAllModals() {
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

Watchdog::Watchdog(int seconds) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, []() {
        QWidget* w = QApplication::activeModalWidget();
        QString what = w ? QString("%1 \"%2\" \"%3\"")
                               .arg(w->metaObject()->className(), w->windowTitle(),
                                    qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text()
                                                                 : QString())
                         : QStringLiteral("none");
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
    for (int attempt = 0; attempt < 100 && dialog->isVisible(); ++attempt) {
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
        if (dialog->isVisible()) QTest::qWait(20);
    }
    QVERIFY2(!dialog->isVisible(), "the file dialog did not take the file");
}

void ExpectMessage(const QString& text) {
    OnModal<QMessageBox>([text](QMessageBox* box) {
        const QString shown = box->text();
        const QString caption = box->windowTitle();
        const int buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        QCOMPARE(shown, text);
        QCOMPARE(caption, QStringLiteral("Velmark"));
        QCOMPARE(buttons, 1);
    });
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
    QString dir = qEnvironmentVariable("VELMARK_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::currentPath() + "/screenshots";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}

QString ReadFile(const QString& path) { return QString::fromStdString(ReadFileBytes(path.toStdString())); }

}  // namespace guitest
