/*
 * Forwards session callbacks to the window's objects on the thread of m_context. Post queues a
 * closure and returns, while Call, used by ShowMessage, blocks the worker until the closure has
 * run. UpdateProgress puts a one-slot buffer in front of Post. The three referenced objects must
 * outlive the queued closures.
 */
#include "ui/session_bridge.h"

#include <QMetaObject>
#include <QThread>

CSessionBridge::CSessionBridge(QObject* context, SessionMessages& messages, SessionProgress& progress,
                               SessionResults& results)
    : m_context(context), m_messages(messages), m_progress(progress), m_results(results) {}

void CSessionBridge::Post(std::function<void()> f) {
    if (QThread::currentThread() == m_context->thread())
        f();
    else
        QMetaObject::invokeMethod(m_context, std::move(f), Qt::QueuedConnection);
}

void CSessionBridge::Call(std::function<void()> f) {
    // A blocking queued call to the current thread would deadlock, hence the direct branch.
    if (QThread::currentThread() == m_context->thread())
        f();
    else
        QMetaObject::invokeMethod(m_context, std::move(f), Qt::BlockingQueuedConnection);
}

void CSessionBridge::ShowMessage(const std::string& text) {
    Call([this, text] { m_messages.ShowMessage(text); });
}

void CSessionBridge::ShowProgress(const std::string& text) {
    Post([this, text] { m_progress.ShowProgress(text); });
}

void CSessionBridge::UpdateProgress(const ProgressInfo& info) {
    if (QThread::currentThread() == m_context->thread()) {
        m_progress.UpdateProgress(info);
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_latest = info;
        // The closure already queued will read m_latest: if reports 1, 2 and 3 arrive before it
        // runs, the window gets one update, with 3.
        if (m_updatePending) return;
        m_updatePending = true;
    }
    Post([this] {
        ProgressInfo info;
        {
            std::lock_guard<std::mutex> g(m_lock);
            info = m_latest;
            // Cleared under the same lock as the copy, so a report arriving afterwards queues a
            // new closure and is not lost.
            m_updatePending = false;
        }
        m_progress.UpdateProgress(info);
    });
}

void CSessionBridge::CloseProgress() {
    Post([this] { m_progress.CloseProgress(); });
}

void CSessionBridge::ClearResults() {
    Post([this] { m_results.ClearResults(); });
}

void CSessionBridge::AddRow(const AlgorithmRun& run, const std::array<std::string, 5>& row) {
    // Captured by value, because the caller's references may be gone when the closure runs.
    Post([this, run, row] { m_results.AddRow(run, row); });
}

void CSessionBridge::AlgorithmOutOfMemory(AlgorithmId id, const std::string& name) {
    Post([this, id, name] { m_results.AlgorithmOutOfMemory(id, name); });
}

void CSessionBridge::TestFinished(const RunRecord& record) {
    Post([this, record] { m_results.TestFinished(record); });
}
