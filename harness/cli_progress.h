// What the command line shows while a test runs, and its Ctrl-C.
//
// ConsoleProgress is the command line's progress window and message box, on
// standard error: when that is a terminal, one line redrawn in place (a bar,
// the percent of the data scanned, the algorithm, k of n, the phase and the
// elapsed time) with every other line written above it; otherwise plain
// lines, at most one a second while a scan goes on.
//
// StopOnInterrupt turns the first Ctrl-C, SIGTERM or SIGHUP into
// CBenchSession::RequestStop (the test ends after the pass running; the
// finished rows and their files stay) and makes a second one end the process
// at once with status 128 + that signal (130 for Ctrl-C). SIGPIPE is
// ignored while it lives: a standard output whose reader went away shows as
// EPIPE where the table is written, after the output files.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "harness/bench_session.h"

// The status of a run that the user stopped with Ctrl-C (128 + SIGINT);
// SIGTERM and SIGHUP give 128 + theirs.
inline constexpr int kInterruptedStatus = 130;
// The status of a run whose standard output was closed before the table was
// written (128 + SIGPIPE, as a shell reports a process that SIGPIPE ended).
inline constexpr int kBrokenPipeStatus = 141;

// The bar line without its cursor control: "[####------]  40%  BF 2/11 扫描  00:07".
// width is the terminal's width in columns; the line never takes more than
// width - 1 columns (the bar shrinks first, then goes).
std::string FormatProgressBar(const ProgressInfo& info, double elapsedSeconds, int width);
// A plain progress line: "BF 2/11 扫描 40% 00:07".
std::string FormatProgressLine(const ProgressInfo& info, double elapsedSeconds);
// "mm:ss", or "h:mm:ss" from an hour on.
std::string FormatElapsed(double seconds);

class ConsoleProgress : public SessionMessages, public SessionProgress, public SessionResults {
public:
    // bar: redraw one line in place (standard error is a terminal).
    explicit ConsoleProgress(bool bar);
    ~ConsoleProgress() override;
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    // True when standard error is a terminal that can redraw a line.
    static bool StderrIsTerminal();

    // A line of its own; with a bar, above it. Diagnostics written to
    // standard output before it go out first.
    void Say(const std::string& text);

    // Standard output (the diagnostic lines of the matchers, the generator
    // and the processor probe) goes into ROOT/config/console.log, emptied
    // first, so that standard output carries the table alone. With verbose,
    // or when that file cannot be opened (nothing is lost), it goes to
    // standard error instead: with a bar, through here, line by line above
    // it. The log is opened as a file of the root's own: never through a
    // link, never a FIFO or a device (util/tool.h OpenOwnFile). Undone by
    // EndDiagnostics or the destructor.
    void BeginDiagnostics(bool verbose);
    void EndDiagnostics();

    // Takes the bar off the screen for good (before the table is printed).
    void EndProgress();

    void ShowMessage(const std::string& text) override { Say(text); }
    void ShowProgress(const std::string& text) override;
    void UpdateProgress(const ProgressInfo& info) override;
    void CloseProgress() override {}
    void ClearResults() override {}
    void AddRow(const AlgorithmRun&, const std::array<std::string, 5>&) override {}
    void AlgorithmOutOfMemory(AlgorithmId, const std::string& name) override;

private:
    double Elapsed() const;
    // With m_lock held.
    void DrainDiagnostics();
    void WriteLine(const std::string& text);
    void Redraw();
    void Tick();

    const bool m_bar;
    const std::chrono::steady_clock::time_point m_start;
    std::mutex m_lock;
    ProgressInfo m_info;
    bool m_active = false;          // a bar line is on screen
    std::string m_drawn;            // the bar line as last drawn
    double m_lastPlain = -1e9;      // elapsed time of the last plain line
    int m_savedStdout = -1;         // fd 1 before BeginDiagnostics
    int m_pipe = -1;                // read end of the diagnostics pipe
    std::string m_partial;          // a diagnostic line not yet ended
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_ticker;
};

// BeginDiagnostics for the life of this object.
class DiagnosticsRedirect {
public:
    DiagnosticsRedirect(ConsoleProgress& console, bool verbose) : m_console(console) {
        m_console.BeginDiagnostics(verbose);
    }
    ~DiagnosticsRedirect() { m_console.EndDiagnostics(); }
    DiagnosticsRedirect(const DiagnosticsRedirect&) = delete;
    DiagnosticsRedirect& operator=(const DiagnosticsRedirect&) = delete;

private:
    ConsoleProgress& m_console;
};

class StopOnInterrupt {
public:
    // bar: the handler first clears the bar line.
    StopOnInterrupt(CBenchSession& session, bool bar);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

    bool Interrupted() const;
    // 128 + the first stop signal; 0 when none came.
    int Status() const;

private:
    struct sigaction m_previous[3] {};
    struct sigaction m_previousPipe {};
};
