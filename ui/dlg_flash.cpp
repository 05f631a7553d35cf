#include "ui/dlg_flash.h"

#include <QApplication>
#include <QLabel>

#include "ui/dialog_units_logic.h"

CDlgFlash::CDlgFlash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("CDlgFlash");
    setWindowTitle(QString());
    setModal(false);
    const DialogRect size = MapDialogRect(0, 0, 248, 57);
    setFixedSize(size.width, size.height);
    m_text = new QLabel(this);
    m_text->setObjectName("1006");
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    const DialogRect r = MapDialogRect(21, 16, 208, 18);
    m_text->setGeometry(r.x, r.y, r.width, r.height);
}

void CDlgFlash::SetText(const QString& text) { m_text->setText(text); }

QString CDlgFlash::Text() const { return m_text->text(); }

void CDlgFlash::ShowNow() {
    if (QWidget* owner = parentWidget()) {
        const DialogRect at = MapDialogRect(100, 100, 0, 0);
        move(owner->mapToGlobal(QPoint(at.x, at.y)));
    }
    show();
    raise();
    // Let the window system map it, then paint it now: no input is taken.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}
