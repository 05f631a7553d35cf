// The message boxes of the main window and the wizard: the application's
// name ("Velmark") as caption, the text given, an OK button only.
#pragma once

#include <QString>

class QWidget;

// The application's name: the caption of every message box.
inline constexpr const char* kAppName = "Velmark";

// Shows text modally over parent and returns when OK (or Escape) closes it.
void VelmarkMessageBox(QWidget* parent, const QString& text);
