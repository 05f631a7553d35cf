#include "harness/cli_progress.h"

#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "harness/run_record.h"
#include "util/drive_paths.h"
#include "util/tool.h"

namespace {

const char* PhaseWord(TestPhase phase) {
    switch (phase) {
    case TestPhase::Generating: return "生成数据";
    case TestPhase::Initialising: return "初始化";
    case TestPhase::Scanning: return "扫描";
    }
    return "";
}

// "-1" when the step has nothing to measure.
int Percent(const ProgressInfo& info) {
    if (!(info.bytesTotal > 0)) return -1;
    const double p = std::floor(100.0 * info.bytesDone / info.bytesTotal);
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

// "BF 2/11 扫描", or "生成数据" before any algorithm.
std::string What(const ProgressInfo& info) {
    std::string out;
    if (!info.algorithm.empty()) {
        out = info.algorithm;
        if (info.algorithmCount > 0) {
            char k[32];
            std::snprintf(k, sizeof k, " %d/%d", info.algorithmIndex, info.algorithmCount);
            out += k;
        }
        out += ' ';
    }
    return out + PhaseWord(info.phase);
}

// Writes all of text to standard error, as one write where it can.
void WriteErr(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(2, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

int TerminalWidth() {
    winsize ws{};
    if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

// Cuts text to at most columns display columns, on a character boundary.
std::string FitColumns(const std::string& text, size_t columns) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        const std::string ch = text.substr(i, n);
        if (DisplayWidth(out + ch) > columns) break;
        out += ch;
        i += n;
    }
    return out;
}

}  // namespace

std::string FormatElapsed(double seconds) {
    const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char b[32];
    if (s >= 3600)
        std::snprintf(b, sizeof b, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(b, sizeof b, "%02lld:%02lld", s / 60, s % 60);
    return b;
}

std::string FormatProgressLine(const ProgressInfo& info, double elapsedSeconds) {
    const int pct = Percent(info);
    std::string out = What(info);
    if (pct >= 0) out.append(" ").append(std::to_string(pct)).append("%");
    return out.append(" ").append(FormatElapsed(elapsedSeconds));
}

std::string FormatProgressBar(const ProgressInfo& info, double elapsedSeconds, int width) {
    const int pct = Percent(info);
    char p[16];
    if (pct >= 0)
        std::snprintf(p, sizeof p, "%3d%%", pct);
    else
        std::snprintf(p, sizeof p, " --%%");
    const std::string tail = std::string(p) + "  " + What(info) + "  " + FormatElapsed(elapsedSeconds);
    const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
    const size_t tailWidth = DisplayWidth(tail);
    // "[" bar "]  " in front of the tail when at least five cells fit.
    constexpr size_t kBar = 20;
    size_t cells = room > tailWidth + 4 ? std::min(kBar, room - tailWidth - 4) : 0;
    if (cells < 5) return FitColumns(tail, room);
    const size_t filled = pct > 0 ? cells * static_cast<size_t>(pct) / 100 : 0;
    std::string out(1, '[');
    out.append(filled, '#').append(cells - filled, '-').append("]  ").append(tail);
    return out;
}

ConsoleProgress::ConsoleProgress(bool bar) : m_bar(bar), m_start(std::chrono::steady_clock::now()) {
    if (m_bar) m_ticker = std::thread([this] { Tick(); });
}

ConsoleProgress::~ConsoleProgress() {
    EndDiagnostics();
    EndProgress();
}

void ConsoleProgress::EndProgress() {
    if (m_ticker.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_ticker.join();
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (m_active) WriteErr("\r\x1b[K");  // the table comes next, on a clean line
    m_active = false;
}

bool ConsoleProgress::StderrIsTerminal() {
    if (!isatty(2)) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

double ConsoleProgress::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void ConsoleProgress::Tick() {
    std::unique_lock<std::mutex> g(m_lock);
    while (!m_quit) {
        // Often enough that a diagnostic line shows at once and the elapsed
        // time never stands still; the scan itself never waits for this.
        m_wake.wait_for(g, std::chrono::milliseconds(100));
        if (m_quit) break;
        DrainDiagnostics();
        if (m_active) Redraw();
    }
}

void ConsoleProgress::WriteLine(const std::string& text) {
    std::string out = m_active ? "\r\x1b[K" : "";
    WriteErr(out.append(text).append("\n"));
    m_drawn.clear();  // the bar went with the line: draw it again below
    if (m_active) Redraw();
}

void ConsoleProgress::Redraw() {
    std::string line(1, '\r');
    line.append(FormatProgressBar(m_info, Elapsed(), TerminalWidth())).append("\x1b[K");
    if (line == m_drawn) return;
    m_drawn = line;
    WriteErr(line);
}

void ConsoleProgress::DrainDiagnostics() {
    if (m_pipe < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(m_pipe, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // empty for now (EAGAIN) or closed
        m_partial.append(buf, static_cast<size_t>(n));
    }
    size_t nl;
    while ((nl = m_partial.find('\n')) != std::string::npos) {
        WriteLine(m_partial.substr(0, nl));
        m_partial.erase(0, nl + 1);
    }
}

void ConsoleProgress::Say(const std::string& text) {
    // Diagnostics written so far go out first, so both streams interleave in
    // the order things happened.
    std::fflush(stdout);
    std::cout.flush();
    std::lock_guard<std::mutex> g(m_lock);
    DrainDiagnostics();
    WriteLine(text);
}

void ConsoleProgress::BeginDiagnostics(bool verbose) {
    std::fflush(stdout);
    std::cout.flush();
    std::lock_guard<std::mutex> g(m_lock);
    if (m_savedStdout >= 0) return;
    int log = -1;
    if (!verbose && CTool::MakeOwnDir(ConfigDir().c_str(), nullptr) > 0)
        log = CTool::OpenOwnFile(ConsoleLogPath().c_str(), O_WRONLY | O_TRUNC);
    m_savedStdout = dup(1);
    if (m_savedStdout < 0) {
        if (log >= 0) close(log);
        return;
    }
    int fds[2];
    if (log >= 0) {
        dup2(log, 1);
        close(log);
    } else if (m_bar && pipe(fds) == 0) {
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        dup2(fds[1], 1);
        close(fds[1]);
        m_pipe = fds[0];
    } else {
        dup2(2, 1);
    }
}

void ConsoleProgress::EndDiagnostics() {
    std::fflush(stdout);
    std::cout.flush();
    std::lock_guard<std::mutex> g(m_lock);
    if (m_savedStdout < 0) return;
    dup2(m_savedStdout, 1);  // the pipe's last write end goes: what is in it can be read to its end
    close(m_savedStdout);
    m_savedStdout = -1;
    DrainDiagnostics();
    if (m_pipe >= 0) {
        close(m_pipe);
        m_pipe = -1;
    }
    if (!m_partial.empty()) WriteLine(m_partial);
    m_partial.clear();
}

void ConsoleProgress::ShowProgress(const std::string& text) {
    // The bar names the step itself; plain output keeps one line per step.
    if (!m_bar) Say(text);
}

void ConsoleProgress::UpdateProgress(const ProgressInfo& info) {
    // Diagnostics of the step so far go out before its progress.
    std::fflush(stdout);
    std::cout.flush();
    std::lock_guard<std::mutex> g(m_lock);
    m_info = info;
    if (m_bar && m_quit) return;  // the bar has ended
    if (m_bar) {
        m_active = true;
        DrainDiagnostics();
        Redraw();
        return;
    }
    // Plain lines only while a scan goes on (its step line said the rest):
    // at most one a second, and always the last pass.
    if (info.phase != TestPhase::Scanning || info.pass == 0) return;
    const double now = Elapsed();
    if (now - m_lastPlain >= 1.0 || info.bytesDone >= info.bytesTotal) {
        m_lastPlain = now;
        WriteLine(FormatProgressLine(info, now));
    }
}

void ConsoleProgress::AlgorithmOutOfMemory(AlgorithmId, const std::string& name) {
    Say(name + ": out of memory");
}

// ---------------------------------------------------------------------------

namespace {

CBenchSession* g_session = nullptr;
volatile sig_atomic_t g_interrupts = 0;
volatile sig_atomic_t g_firstSignal = 0;
volatile sig_atomic_t g_clearBar = 0;

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int sig) {
    // Only async-signal-safe calls: a lock-free atomic store, write, _exit.
    // The handler does not nest (every stop signal is blocked while it runs).
    const sig_atomic_t seen = g_interrupts;
    g_interrupts = seen + 1;
    if (seen == 0) {
        g_firstSignal = sig;
        if (g_session != nullptr) g_session->RequestStop();
        static const char clear[] = "\r\x1b[K";
        static const char text[] =
            "velmark-cli: stopping after the current pass (press Ctrl-C again to quit at once)\n";
        if (g_clearBar) (void)!write(2, clear, sizeof clear - 1);
        (void)!write(2, text, sizeof text - 1);
        return;
    }
    static const char nl[] = "\n";
    (void)!write(2, nl, 1);
    // A file being written is left as it was: the temporary goes.
    RemovePendingTemporaries();
    _exit(128 + g_firstSignal);
}

}  // namespace

StopOnInterrupt::StopOnInterrupt(CBenchSession& session, bool bar) {
    g_session = &session;
    g_interrupts = 0;
    g_firstSignal = 0;
    g_clearBar = bar ? 1 : 0;
    struct sigaction sa {};
    sa.sa_handler = &OnInterrupt;
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;  // reads and writes of the test go on undisturbed
    for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &sa, &m_previous[i]);
    // A reader of standard output that went away is met as EPIPE where the
    // table is written, after the output files, rather than ending the run.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &m_previousPipe);
}

StopOnInterrupt::~StopOnInterrupt() {
    for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &m_previous[i], nullptr);
    sigaction(SIGPIPE, &m_previousPipe, nullptr);
    g_session = nullptr;
}

bool StopOnInterrupt::Interrupted() const { return g_interrupts != 0; }

int StopOnInterrupt::Status() const { return g_interrupts != 0 ? 128 + g_firstSignal : 0; }
