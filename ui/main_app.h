// CMainApp: the application object. Sets the application's name (the
// caption of every message box), icon and fonts, then runs the main window
// modally; when it closes, the program ends.
#pragma once

#include <QApplication>

class CMainApp : public QApplication {
    Q_OBJECT
public:
    CMainApp(int& argc, char** argv);

    // Runs the main window; returns the process exit status.
    int InitInstance();

    // The fonts the windows use, chosen explicitly so that what is drawn
    // does not depend on the other fonts a machine happens to have.
    static void SetUpFonts();
    // Qt's own Chinese translations (Debian's qt6-translations-l10n) and the
    // Chinese locale; false when the translations are not installed.
    static bool SetUpTranslations();
};
