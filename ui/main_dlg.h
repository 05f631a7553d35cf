// CMainDlg: the main window. Two bar charts (scanning speed, memory), the
// result list, the summary of the test parameters, and the two commands:
// Settings (the wizard, then the settings steps) and Test (the bench session).
// The steps themselves are CBenchSession, the same module the command line
// runs; this window only shows what they report: message boxes, the
// progress window, rows and bars.
#pragma once

#include <QDialog>
#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "harness/bench_session.h"

class CDlgFlash;
class CGraphCtrl;
class CSortListCtrl;
class QLabel;
class QPushButton;

class CMainDlg : public QDialog, public SessionMessages, public SessionProgress, public SessionResults {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The start-up steps and the controls' set-up; run once before showing.
    bool OnInitDialog();

    CBenchSession& Steps() { return m_steps; }
    BenchParams& Params() { return m_steps.Params(); }
    CGraphCtrl& SpeedChart() { return *m_speedChart; }
    CGraphCtrl& MemChart() { return *m_memChart; }
    CSortListCtrl& ResultList() { return *m_resultList; }
    QLabel* SummaryLabel(int id) const;
    CDlgFlash* Progress() const { return m_progress; }

    // The algorithms shown by the current test, in running order, with their
    // speed (MB/s) and memory (MB): the charts' bars.
    std::vector<std::string> m_barNames;
    std::vector<double> m_speedValues;
    std::vector<double> m_memValues;

public slots:
    void OnSettings();
    void OnTest();

    // Message boxes, progress window and results as the steps report them.
public:
    void ShowMessage(const std::string& text) override;
    void ShowProgress(const std::string& text) override;
    void CloseProgress() override;
    void ClearResults() override;
    void AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) override;
    void TestFinished(const RunRecord& record) override;

private:
    // One result row: the bar values and the list row.
    void ShowEntry(const AlgorithmRun& run, const std::array<std::string, 5>& row);
    void SetUpChart(CGraphCtrl& chart, QWidget* frame, const std::string& title);
    void ShowSummary();

    QIcon m_hIcon;
    CBenchSession m_steps;
    CGraphCtrl* m_speedChart;
    CGraphCtrl* m_memChart;
    CSortListCtrl* m_resultList;
    QWidget* m_speedFrame;
    QWidget* m_memFrame;
    QLabel* m_summary[4];
    CDlgFlash* m_progress = nullptr;
    bool m_initialised = false;
};
