#include "frames/raw_line_view.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

RawLineView::RawLineView(QPlainTextEdit* view, int keptLines) : m_view(view), m_keptLines(keptLines) {
    m_view->setMaximumBlockCount(keptLines);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &RawLineView::flush);
}

void RawLineView::append(QStringList lines) {
    m_pending += lines;
    if (m_pending.size() > m_keptLines) {
        m_pending.erase(m_pending.begin(), m_pending.end() - m_keptLines);
    }
    if (!m_pending.isEmpty() && !m_flushTimer.isActive()) {
        m_flushTimer.start();
    }
}

void RawLineView::clear() {
    m_pending.clear();
    m_flushTimer.stop();
    m_view->clear();
}

QString RawLineView::text() {
    flush();
    return m_view->toPlainText();
}

void RawLineView::flush() {
    m_flushTimer.stop();
    if (!m_pending.isEmpty()) {
        makeRoomFor(m_pending.size());
        m_view->appendPlainText(m_pending.join(QLatin1Char('\n')));
        m_pending.clear();
    }
}

// Removes the oldest lines by position before the view's own limit has to: that limit walks a
// cursor line by line over what it removes, laying out every line on the way, which costs more
// than everything else the view does.
void RawLineView::makeRoomFor(int lines) {
    QTextDocument* document = m_view->document();
    const int shown = document->isEmpty() ? 0 : document->blockCount();
    const int excess = shown + lines - m_keptLines;
    if (excess <= 0) {
        return;
    }
    if (excess >= shown) {
        m_view->clear();
        return;
    }
    QTextCursor cursor(document);
    cursor.setPosition(document->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
