#include "ui/dlg_flash.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <qdrawutil.h>

#include "ui/dialog_layout.h"
#include "ui/dialog_units_logic.h"
#include "ui/progress_logic.h"

namespace {

// No title text anywhere (a window list, say): Qt would put the
// application's name in place of an empty title, so the title is one blank.
const QString kNoTitle = QStringLiteral(" ");

using dialog_layout::Place;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CDlgFlash::CDlgFlash(QWidget* parent, bool cancellable)
    // No system menu and no title-bar buttons. Window managers such as
    // openbox put a menu and minimise, maximise and close buttons on every
    // title bar they draw, whatever a window asks for, so the window has no
    // title bar of the window manager's and draws its own frame.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("CDlgFlash");
    setWindowTitle(kNoTitle);
    // Blocks input to the main window (and only to it) while it is up.
    setWindowModality(Qt::WindowModal);
    const DialogRect size = MapDialogRect(0, 0, 248, kProgressWindowHeight);
    setFixedSize(size.width, size.height);

    m_text = new QLabel(this);
    m_text->setObjectName("1006");
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    Place(m_text, 21, 16, 208, 18);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName("ProgressBar");
    m_bar->setRange(0, 0);  // busy until something is measured
    m_bar->setValue(0);
    m_bar->setTextVisible(true);
    m_bar->setFormat(QString());
    Place(m_bar, 21, 36, 208, 11);

    m_algorithm = new QLabel(this);
    m_algorithm->setObjectName("Algorithm");
    Place(m_algorithm, 21, 51, 66, 10);
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName("Elapsed");
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(m_elapsed, 89, 51, 140, 10);

    if (cancellable) {
        m_cancel = new QPushButton(QString::fromUtf8(progress_text::kCancel), this);
        m_cancel->setObjectName("Cancel");
        m_cancel->setAutoDefault(false);
        Place(m_cancel, 179, 66, 50, 14);
        connect(m_cancel, &QPushButton::clicked, this, &CDlgFlash::OnCancel);
    }

    m_clock.start();
    m_sinceInfo.start();
    m_scanClock.start();
    ShowElapsed();
    // Often enough for the estimated bar to move smoothly.
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &CDlgFlash::ShowElapsed);
    m_tick.start();
}

void CDlgFlash::SetText(const QString& text) { m_text->setText(text); }

QString CDlgFlash::Text() const { return m_text->text(); }

void CDlgFlash::SetProgress(const ProgressInfo& info) {
    // A new algorithm's scan, or the first report of this one's: its clock starts.
    const bool scanning = info.phase == TestPhase::Scanning;
    if (scanning && (!m_scanning || info.algorithmIndex != m_info.algorithmIndex)) m_scanClock.restart();
    m_scanning = scanning;
    m_info = info;
    m_scanAtInfo = static_cast<double>(m_scanClock.elapsed()) / 1000.0;
    m_sinceInfo.restart();
    m_algorithm->setText(Q(ProgressAlgorithmText(info)));
    ShowElapsed();
}

void CDlgFlash::ShowElapsed() {
    const ProgressView view =
        ViewProgress(m_info, m_scanAtInfo, static_cast<double>(m_sinceInfo.elapsed()) / 1000.0);
    if (view.permille < 0) {
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 1000);
        m_bar->setValue(view.permille);
        m_bar->setFormat(Q(view.barText));
    }
    std::string text = ProgressElapsedText(static_cast<double>(m_clock.elapsed()) / 1000.0);
    if (!view.remaining.empty()) text += "，" + view.remaining;
    m_elapsed->setText(Q(text));
}

void CDlgFlash::ShowNow() {
    if (QWidget* owner = parentWidget()) {
        const DialogRect at = MapDialogRect(100, 100, 0, 0);
        move(owner->mapToGlobal(QPoint(at.x, at.y)));
    }
    show();
    raise();
    activateWindow();
}

void CDlgFlash::OnCancel() {
    if (m_cancel == nullptr || m_cancelRequested) return;
    m_cancelRequested = true;
    m_cancel->setEnabled(false);
    m_cancel->setText(QString::fromUtf8(progress_text::kStopping));
    emit cancelRequested();
}

void CDlgFlash::reject() { OnCancel(); }

void CDlgFlash::closeEvent(QCloseEvent* event) { event->ignore(); }

void CDlgFlash::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The modal frame: a raised dialog edge, so the window stands out from
    // the main window behind it with or without a window manager.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    qDrawWinPanel(&p, rect().adjusted(1, 1, -1, -1), palette(), false);
}
