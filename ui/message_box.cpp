#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

void VelmarkMessageBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppName), text, QMessageBox::Ok,
                    parent);
    box.setObjectName("VelmarkMessageBox");
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}
