// Placing controls in dialog units, as the dialogs are laid out: each page
// and window sets its controls at the dialog-unit rectangles of its design
// (MapDialogRect turns them into pixels for the font in use).
#pragma once

class QLabel;
class QLineEdit;
class QWidget;

namespace dialog_layout {

void Place(QWidget* w, int x, int y, int width, int height);
// A static text of the given height (10 dialog units: one line).
QLabel* Label(QWidget* parent, const char* text, int x, int y, int w, int h = 10);
// An edit box one line high, named by its control id.
QLineEdit* NewEdit(QWidget* parent, int id, int x, int y, int w);
// Grows a check box or radio button to its text when the font needs more
// room than the design gave it.
void FitToText(QWidget* w);

}  // namespace dialog_layout
