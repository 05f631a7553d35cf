/*
 * Sets up the wizard's buttons and style, fixes its size when first shown, and passes page changes
 * on to the page classes. Closing goes through done, which exposes a cancel to the pages while it
 * runs.
 */
#include "ui/wizard.h"

#include "ui/page_one.h"
#include "ui/page_three.h"
#include "ui/page_two.h"

CWizard::CWizard(const QString& caption, QWidget* parent) : QWizard(parent) {
    setObjectName("CWizard");
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    setOption(QWizard::NoDefaultButton, false);
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步(&B)"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步(&N) >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    connect(this, &QWizard::currentIdChanged, this, &CWizard::OnPageChanged);
}

void CWizard::AddPage(QWizardPage* page) { addPage(page); }

// index counts the pages already added, so AddPage comes first. Out of range gives -1, Qt's
// default start page.
void CWizard::SetActivePage(int index) { setStartId(pageIds().value(index, -1)); }

int CWizard::DoModal() { return exec(); }

void CWizard::showEvent(QShowEvent* event) {
    QWizard::showEvent(event);
    // The size it first shows with, the largest page's, for good: the pages
    // keep their places and the wizard cannot be stretched.
    if (!m_sized) {
        m_sized = true;
        setFixedSize(size());
    }
}

void CWizard::done(int result) {
    // Set before the base call, because the pages are cleaned up inside it.
    m_cancelling = result == QDialog::Rejected;
    QWizard::done(result);
    m_cancelling = false;
}

void CWizard::OnPageChanged(int id) {
    QWizardPage* p = page(id);
    // A page matches at most one cast; the others yield null.
    if (auto* one = qobject_cast<CPageOne*>(p)) one->OnSetActive();
    if (auto* two = qobject_cast<CPageTwo*>(p)) two->OnSetActive();
    if (auto* three = qobject_cast<CPageThree*>(p)) three->OnSetActive();
}
