// CWizard: the modal settings wizard (Next, Back, Finish, Cancel; no Help),
// of a fixed size: algorithms, test data, and how the algorithms run. Each page is told when it becomes the current one, so every
// activation reloads its controls from its members.
#pragma once

#include <QWizard>

class CWizard : public QWizard {
    Q_OBJECT
public:
    CWizard(const QString& caption, QWidget* parent);

    void AddPage(QWizardPage* page);
    void SetActivePage(int index);
    int DoModal();

    // True while Cancel closes the wizard: the pages are then cleaned up
    // without reading their controls.
    bool IsCancelling() const { return m_cancelling; }
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_cancelling = false;
    bool m_sized = false;
    void OnPageChanged(int id);
};
