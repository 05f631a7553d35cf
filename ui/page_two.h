// CPageTwo: the wizard's page "参数设置". Generated or real data with their
// sizes and files, correctness or performance test with its loop count. The
// members are copies that the main window fills before and takes back after
// a successful Finish.
#pragma once

#include <QWizardPage>

#include "ui/wizard_logic.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class CPageTwo : public QWizardPage, public PageTwoValues {
    Q_OBJECT
public:
    explicit CPageTwo(QWidget* parent = nullptr);

    int IsFinished() const { return m_bFinished; }

    // Members to edits (save false) or edits to members (save true). A
    // number edit that holds no number is refused with a message, gets the
    // focus, and the exchange stops there; the result is then false.
    bool UpdateData(bool save);

    void OnSetActive();
    void EnableRandomControls(bool on);
    void EnableFileControls(bool on);
    // Back: the edits are read without validation.
    void OnWizardBack();
    // Finish: true when the page may close.
    bool OnWizardFinish();

    QWidget* Control(int controlId) const;

public slots:
    void OnRandom();
    void OnReal();
    void OnCorrect();
    void OnPerformance();
    void OnBrowseKey();
    void OnBrowseData();

protected:
    bool validatePage() override { return OnWizardFinish(); }
    void cleanupPage() override;

private:
    QLineEdit* Edit(int controlId) const;
    // An open-file dialog; true with the chosen path unless cancelled.
    bool Browse(std::string& path);

    QRadioButton* m_random;
    QRadioButton* m_real;
    QRadioButton* m_correct;
    QRadioButton* m_performance;
};
