// CMainDlg: the main window. Two bar charts (scanning speed, memory), the
// result list with a line saying how the last test ended, the summary of
// the test parameters, and the two commands: Settings (the wizard, then the
// settings steps) and Test (the bench session). The steps themselves are
// CBenchSession, the same module the command line runs; this window only
// shows what they report: message boxes, the progress window, rows and bars.
//
// The steps of a command run on a worker thread while the window-modal
// progress window blocks input to this window, so the window keeps painting
// (uncovered, moved, resized) during minutes of BF; every call the steps make
// into the window is carried over to the interface thread (CSessionBridge).
// The window can be resized: the charts and the list take the room.
//
// What a user keeps of a test: the list has a sixth column 校验 (the
// command line's), marks the fastest row, and copies or saves itself as CSV
// from its context menu, which also opens the result folder (so does the
// button beside the line under it); each chart saves itself as PNG or SVG
// and, where the largest bar is over 100 times the smallest, offers a log
// scale. The summary lists, beside its four labels, every other setting
// that produces the figures. The wizard's values are remembered between
// starts (CAppSettings). Escape does not close the window: its results would
// be lost at a stray key.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/bench_session.h"
#include "ui/session_bridge.h"
#include "ui/wizard_logic.h"

class CDlgFlash;
class CGraphCtrl;
class CSortListCtrl;
class QCheckBox;
class QGroupBox;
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
    // The summary's lines beyond its four labels (SummaryDetails).
    const std::vector<QLabel*>& SummaryDetailLabels() const { return m_details; }
    // The log scale switches under the charts: shown where they would help.
    QCheckBox* SpeedLogBox() const { return m_speedLog; }
    QCheckBox* MemLogBox() const { return m_memLog; }
    QPushButton* OpenResultsButton() const { return m_openResults; }
    // The values the wizard shows at the next Settings command.
    BenchParams& WizardValues() { return m_wizardParams; }
    // The line under the list: how the last test ended.
    QLabel* ListState() const { return m_listState; }
    QGroupBox* SpeedGroup() const { return m_speedGroup; }
    QGroupBox* MemGroup() const { return m_memGroup; }
    CDlgFlash* Progress() const { return m_progress; }
    // True while a command's steps run.
    bool Busy() const { return m_busy; }

    // The algorithms the current test finished, in running order, with their
    // speed (MB/s) and memory (MB): the charts' bars.
    std::vector<std::string> m_barNames;
    std::vector<double> m_speedValues;
    std::vector<double> m_memValues;

public slots:
    void OnSettings();
    void OnTest();
    // Closes the window unless a command runs.
    void reject() override;
    // The list's context menu and what it offers.
    void OnListMenu(const QPoint& at);
    void CopyList();
    void SaveListCsv();
    void OpenResultFolder();

    // Message boxes, progress window and results as the steps report them,
    // always on the interface thread.
public:
    void ShowMessage(const std::string& text) override;
    void ShowProgress(const std::string& text) override;
    void UpdateProgress(const ProgressInfo& info) override;
    void CloseProgress() override;
    void ClearResults() override;
    void AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) override;
    void TestFinished(const RunRecord& record) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs work (steps of the session) on a worker thread and returns when it
    // is done; meanwhile the progress window (cancellable: with Cancel) is up.
    void RunSteps(const std::function<void()>& work, bool cancellable);
    // One result row: the bar values and the list row.
    void ShowEntry(const AlgorithmRun& run, const std::array<std::string, 5>& row);
    void SetUpChart(CGraphCtrl& chart, QWidget* frame, const std::string& title);
    void ShowSummary();
    // Each log switch shown where its chart's bars would change with it.
    void ShowLogBoxes();

    QIcon m_hIcon;
    // Page three's choice, kept for the next Settings command.
    PageThreeValues m_runOptions;
    CSessionBridge m_bridge;
    CBenchSession m_steps;
    CGraphCtrl* m_speedChart;
    CGraphCtrl* m_memChart;
    CSortListCtrl* m_resultList;
    QWidget* m_speedFrame;
    QWidget* m_memFrame;
    QGroupBox* m_speedGroup;
    QGroupBox* m_memGroup;
    QLabel* m_summary[4];
    std::vector<QLabel*> m_details;
    QLabel* m_listState;
    QPushButton* m_openResults;
    QCheckBox* m_speedLog;
    QCheckBox* m_memLog;
    BenchParams m_wizardParams;
    // The fastest finished algorithm of the rows on show, marked in the list.
    std::string m_fastestName;
    double m_fastestSpeed = 0;
    CDlgFlash* m_progress = nullptr;
    bool m_cancellable = false;
    bool m_phaseOpen = false;  // between ShowProgress and CloseProgress
    bool m_busy = false;
    bool m_initialised = false;
};
