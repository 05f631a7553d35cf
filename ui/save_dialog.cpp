/*
 * Asks for a path in a modal dialog and remembers its folder only on acceptance; cancelling leaves
 * the setting alone.
 */
#include "ui/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/app_settings.h"

QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter) {
    QFileDialog dlg(parent, QStringLiteral("保存"), CAppSettings::ExportFolder() + "/" + suggested, filter);
    dlg.setObjectName("SaveDialog");
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension takes that of suggested: with "chart.png", typing "a"
    // gives "a.png".
    dlg.setDefaultSuffix(QFileInfo(suggested).suffix());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    const QString path = dlg.selectedFiles().first();
    CAppSettings::SetExportFolder(QFileInfo(path).absolutePath());
    return path;
}
