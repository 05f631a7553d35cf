// CDlgFlash: the progress window. A buttonless message window that the main
// window shows before long work on its own thread; it is painted at once,
// since the thread will not paint again until the work is done.
#pragma once

#include <QDialog>

class QLabel;

class CDlgFlash : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFlash(QWidget* parent);

    // Sets the text of the message (control 1006).
    void SetText(const QString& text);
    QString Text() const;

    // Shows the window over its owner and paints it before returning.
    void ShowNow();

private:
    QLabel* m_text;
};
