// The save dialog of the charts' and the list's exports: the toolkit's own
// (not the desktop's), in the folder of the last export, asking before it
// replaces a file.
#pragma once

#include <QString>

class QWidget;

// The path chosen for a file named suggested (filter: "PNG 图片 (*.png)"),
// or "" when the dialog was cancelled. The folder is remembered.
QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter);
