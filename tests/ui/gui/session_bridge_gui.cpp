// The bench session's calls from a worker thread arrive on the interface
// thread, in the order made; a message holds the steps until it is handled;
// pass reports that come faster than the window paints are merged.
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "ui/session_bridge.h"

namespace {

// The window's side: records what it is told, and on which thread.
class Front : public SessionMessages, public SessionProgress, public SessionResults {
public:
    QStringList events;
    // Kept apart from events, which notes only that an update came, so a test can check the
    // figures of the last report.
    std::vector<ProgressInfo> updates;
    // Sticky: one call on a wrong thread sets it for the rest of the test.
    bool offThread = false;
    // Atomic because the interface thread sets it while the worker reads it.
    std::atomic<bool> messageShown{false};
    void Seen(const QString& e) {
        offThread = offThread || QThread::currentThread() != qApp->thread();
        events << e;
    }
    void ShowMessage(const std::string& t) override {
        Seen("message " + QString::fromStdString(t));
        // Set only after this wait, so a ShowMessage that returned to the worker too early would
        // find messageShown still false.
        QTest::qWait(50);  // the user reads it
        messageShown = true;
    }
    void ShowProgress(const std::string& t) override { Seen("progress " + QString::fromStdString(t)); }
    void UpdateProgress(const ProgressInfo& info) override {
        Seen("update");
        updates.push_back(info);
    }
    void CloseProgress() override { Seen("close"); }
    void ClearResults() override { Seen("clear"); }
    void AddRow(const AlgorithmRun& run, const std::array<std::string, 5>&) override {
        Seen("row " + QString::fromStdString(run.name));
    }
    void TestFinished(const RunRecord& r) override { Seen(r.cancelled ? "cancelled" : "finished"); }
};

}  // namespace

class SessionBridgeGui : public QObject {
    Q_OBJECT
private slots:
    void testCallsArriveOnTheInterfaceThreadInOrder() {
        QObject context;
        Front front;
        CSessionBridge bridge(&context, front, front, front);
        // Written by the worker and read only after join(), so a plain bool is enough.
        bool shownBeforeReturn = false;
        QEventLoop loop;
        std::thread worker([&] {
            bridge.ClearResults();
            bridge.ShowProgress("scan");
            ProgressInfo info;
            info.phase = TestPhase::Scanning;
            info.bytesTotal = 1000;
            for (int i = 1; i <= 1000; ++i) {
                info.bytesDone = i;
                bridge.UpdateProgress(info);
            }
            bridge.CloseProgress();
            bridge.ShowMessage("stop");
            shownBeforeReturn = front.messageShown;
            AlgorithmRun run;
            run.name = "BOM";
            bridge.AddRow(run, {});
            RunRecord r;
            r.cancelled = true;
            bridge.TestFinished(r);
            // Queued, so the quit runs on the loop's own thread, and if the worker finishes before
            // exec() begins, it waits there instead of being lost.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        // Must come before join(): the worker is held in ShowMessage until this thread handles the
        // message, so joining first would hang.
        loop.exec();
        worker.join();

        QVERIFY(!front.offThread);
        QVERIFY(shownBeforeReturn);
        // The reports in between are merged, the last one always arrives.
        QVERIFY(!front.updates.empty());
        QVERIFY(front.updates.size() <= 1000);
        QCOMPARE(front.updates.back().bytesDone, 1000.0);
        QStringList order = front.events;
        // How many updates get through depends on timing, so they are taken out before the fixed
        // order is compared.
        order.removeAll("update");
        QCOMPARE(order, QStringList({"clear", "progress scan", "close", "message stop", "row BOM", "cancelled"}));
        // "clear" is at 0 and "progress scan" at 1, so three updates would stand at 2 to 4 with
        // "close" at 5.
        QCOMPARE(front.events.indexOf("update"), 2);
        QCOMPARE(front.events.lastIndexOf("update"), front.events.indexOf("close") - 1);
    }

    void testCallsOnTheInterfaceThreadGoStraightThrough() {
        QObject context;
        Front front;
        CSessionBridge bridge(&context, front, front, front);
        bridge.ShowProgress("now");
        // No loop is started here, so a queued call would be missing from events or land after the
        // message, whose wait handles pending events.
        bridge.UpdateProgress(ProgressInfo());
        bridge.ShowMessage("at once");
        QCOMPARE(front.events, QStringList({"progress now", "update", "message at once"}));
    }
};

QTEST_MAIN(SessionBridgeGui)
#include "session_bridge_gui.moc"
