// velmark: the desktop application.
#include "ui/main_app.h"

int main(int argc, char** argv) {
    CMainApp app(argc, argv);
    return app.InitInstance();
}
