// A view of received lines that fill faster than anyone reads them. The view keeps the last
// lines; new ones reach it together at most every kFlushMs, so that it lays out only the lines
// that end up on screen instead of every line of every delivery. GUI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

class RawLineView : public QObject {
public:
    static constexpr int kFlushMs = 200;

    // view keeps at most keptLines lines (blocks).
    RawLineView(QPlainTextEdit* view, int keptLines);

    void append(QStringList lines);
    void clear();
    // Everything received, the lines not yet on the view included.
    QString text();

private:
    void flush();
    void makeRoomFor(int lines);

    QPlainTextEdit* m_view;
    int m_keptLines;
    QStringList m_pending;
    QTimer m_flushTimer;
};
