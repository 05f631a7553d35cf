#include "ui/main_app.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/app_icon.h"
#include "ui/main_dlg.h"
#include "ui/message_box.h"

CMainApp::CMainApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kAppName));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    // Where the platform would keep the application's own settings; nothing
    // is stored there, the test settings live in files.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    setWindowIcon(VelmarkIcon());
    SetUpFonts();
    SetUpTranslations();
}

bool CMainApp::SetUpTranslations() {
    // The windows speak Chinese: so do Qt's own dialogs and buttons (the
    // browse dialog, the wizard's and the message boxes' standard texts).
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

void CMainApp::SetUpFonts() {
    // The dialogs' texts are Chinese: a CJK font at the dialogs' 9 points.
    QFont ui(QStringLiteral("WenQuanYi Micro Hei"));
    ui.setPointSize(9);
    ui.setStyleHint(QFont::SansSerif);
    QApplication::setFont(ui);
}

int CMainApp::InitInstance() {
    CMainDlg dlg;
    dlg.OnInitDialog();
    dlg.exec();
    return 0;
}
