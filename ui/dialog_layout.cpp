/*
 * Creates and places dialog controls from dialog-unit rectangles, with Place doing the conversion
 * to pixels for the other helpers.
 */
#include "ui/dialog_layout.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "ui/dialog_units_logic.h"

namespace dialog_layout {

void Place(QWidget* w, int x, int y, int width, int height) {
    const DialogRect r = MapDialogRect(x, y, width, height);
    w->setGeometry(r.x, r.y, r.width, r.height);
}

QLabel* Label(QWidget* parent, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    Place(l, x, y, w, h);
    return l;
}

// The id becomes the object name as decimal text, so a lookup must use the same form.
QLineEdit* NewEdit(QWidget* parent, int id, int x, int y, int w) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    Place(e, x, y, w, 13);
    return e;
}

// Call it after Place: it starts from the current size and only enlarges.
void FitToText(QWidget* w) {
    w->resize(std::max(w->width(), w->sizeHint().width()), std::max(w->height(), w->sizeHint().height()));
}

}  // namespace dialog_layout
