#include "ui/main_app.h"

#include <QFont>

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
