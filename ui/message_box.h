// The message boxes of the main window and the wizard: the application's
// name ("Velmark") as caption, the text given, an OK button only, and wide
// enough for both.
#pragma once

#include <QFontMetrics>
#include <QString>

class QWidget;

// The application's name: the caption of every message box.
inline constexpr const char* kAppName = "Velmark";

// Shows text modally over parent and returns when OK (or Escape) closes it.
void VelmarkMessageBox(QWidget* parent, const QString& text);

// The least width of a message box: its caption with room for the title
// bar's buttons, and its text on one line while that takes at most two
// thirds of the screen's width.
int MessageBoxMinWidth(const QFontMetrics& fm, const QString& caption, const QString& text, int screenWidth);
