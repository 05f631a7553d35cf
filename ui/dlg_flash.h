// CDlgFlash: the progress window. A message window in a frame of its own,
// without title text, system menu or title-bar buttons, that stays up for the whole of a long command (generating the
// data, or a test: every Init and every scan), window-modal over the main
// window so that the main window takes no input meanwhile but keeps
// painting, since the work runs on another thread. Beside its message it
// shows a bar that moves in every phase (the share of the data scanned for
// the current algorithm, estimated between the reports of a long pass; a
// busy indicator where nothing is measured), which algorithm of how many,
// the elapsed time with the estimate of what remains, and a Cancel button
// that ends the work that runs (generating the data or a test's algorithm)
// at once.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "harness/bench_session.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CDlgFlash : public QDialog {
    Q_OBJECT
public:
    // cancellable: with a Cancel button.
    CDlgFlash(QWidget* parent, bool cancellable);

    // Sets the text of the message (control 1006).
    void SetText(const QString& text);
    QString Text() const;
    // Where the step stands: bar, algorithm k of n.
    void SetProgress(const ProgressInfo& info);

    // Shows the window over its owner, at (100, 100) dialog units from it.
    void ShowNow();

    QLabel* MessageLabel() const { return m_text; }
    QProgressBar* Bar() const { return m_bar; }
    QLabel* AlgorithmLabel() const { return m_algorithm; }
    QLabel* ElapsedLabel() const { return m_elapsed; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool CancelRequested() const { return m_cancelRequested; }

signals:
    // Cancel was pressed (or Escape).
    void cancelRequested();

public slots:
    void OnCancel();
    // Escape cancels a test and never closes the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The elapsed time, and the bar as it stands now (ProgressView).
    void ShowElapsed();

    QLabel* m_text;
    QProgressBar* m_bar;
    QLabel* m_algorithm;
    QLabel* m_elapsed;
    QPushButton* m_cancel = nullptr;
    QElapsedTimer m_clock;
    QTimer m_tick;
    ProgressInfo m_info;
    QElapsedTimer m_sinceInfo;   // since m_info came
    QElapsedTimer m_scanClock;   // since this algorithm's scan began
    double m_scanAtInfo = 0;     // seconds of scan when m_info came
    bool m_scanning = false;
    bool m_cancelRequested = false;
};
