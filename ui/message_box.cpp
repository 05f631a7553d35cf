#include "ui/message_box.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

int MessageBoxMinWidth(const QFontMetrics& fm, const QString& caption, const QString& text, int screenWidth) {
    // A title bar shows the caption beside an icon and up to three buttons.
    const int forCaption = fm.horizontalAdvance(caption) * 5 / 4 + 4 * fm.height() * 2;
    // A text that fits on one line stays on one line, up to two thirds of the screen.
    const int forText = fm.horizontalAdvance(text) + 4 * fm.height();
    return std::min(std::max(forCaption, forText), std::max(screenWidth * 2 / 3, forCaption));
}

void VelmarkMessageBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppName), text, QMessageBox::Ok,
                    parent);
    box.setObjectName("VelmarkMessageBox");
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
    const int width = MessageBoxMinWidth(box.fontMetrics(), box.windowTitle(), text, screenWidth);
    // QMessageBox sizes itself; a spacer under its contents keeps it this wide.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
}
