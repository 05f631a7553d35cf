// CPageThree: the wizard's page "运行方式". Whether each algorithm runs in a
// process of its own, and that process's time and memory limits. The main
// window fills the members before and takes them back after Finish, which
// page two offers too: a user who leaves this page alone keeps the choice
// of the last Settings command.
#pragma once

#include <QWizardPage>

#include "ui/wizard_logic.h"

class QCheckBox;
class QLineEdit;

class CPageThree : public QWizardPage, public PageThreeValues {
    Q_OBJECT
public:
    explicit CPageThree(QWidget* parent = nullptr);

    int IsFinished() const { return m_bFinished; }

    // Members to controls (save false) or controls to members (save true). A
    // limit refused gets a message and the focus; the result is then false.
    bool UpdateData(bool save);

    void OnSetActive();
    // Finish: true when the page may close.
    bool OnWizardFinish();

    QWidget* Control(int controlId) const;

public slots:
    void OnIsolate();

protected:
    bool validatePage() override { return OnWizardFinish(); }
    void cleanupPage() override;

private:
    QLineEdit* Edit(int controlId) const;
    void EnableLimits(bool on);

    QCheckBox* m_isolate;
};
