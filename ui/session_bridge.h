// CSessionBridge: the bench session's three front-end interfaces for steps
// that run on a worker thread. Every call is carried over to the interface
// thread (the thread of context) and made there on the window's own
// implementation, in the order the steps made them; a message box holds the
// steps until the user closes it, as it would on one thread. Calls made on
// the interface thread itself go straight through.
#pragma once

#include <QObject>
#include <functional>
#include <mutex>

#include "harness/bench_session.h"

class CSessionBridge : public SessionMessages, public SessionProgress, public SessionResults {
public:
    CSessionBridge(QObject* context, SessionMessages& messages, SessionProgress& progress, SessionResults& results);

    void ShowMessage(const std::string& text) override;
    void ShowProgress(const std::string& text) override;
    void UpdateProgress(const ProgressInfo& info) override;
    void CloseProgress() override;
    void ClearResults() override;
    void AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) override;
    void AlgorithmOutOfMemory(AlgorithmId id, const std::string& name) override;
    void TestFinished(const RunRecord& record) override;

private:
    // f on the interface thread: queued (Post) or waited for (Call).
    void Post(std::function<void()> f);
    void Call(std::function<void()> f);

    QObject* m_context;
    SessionMessages& m_messages;
    SessionProgress& m_progress;
    SessionResults& m_results;
    // Pass reports come faster than a window repaints: only the latest one
    // waits in the queue.
    std::mutex m_lock;
    ProgressInfo m_latest;
    bool m_updatePending = false;
};
