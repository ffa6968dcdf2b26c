// Qt 3D finishes setting up the renderer of a new 3D window through a call that its render
// thread posts to the GUI thread some 100 ms after the renderer was built; a renderer destroyed
// before that call is delivered makes the call crash. The gate holds back the destruction of
// windows until every renderer built so far is set up. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

class RendererSetUpGate : public QObject {
public:
    static RendererSetUpGate& instance();

    // A 3D window built its renderer: one more renderer to wait for.
    void windowBuilt();
    // Processes events until every renderer built so far is set up, for at most timeoutMs;
    // false when one is not set up by then.
    bool waitUntilSetUp(int timeoutMs = 5000);
    // Deletes the widget that holds a 3D window (its parent lets go of it) now when every
    // renderer is set up, else hidden and detached once they are.
    void release(QWidget* container);
    // Windows whose destruction waits.
    int held() const { return static_cast<int>(m_held.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RendererSetUpGate(QObject* parent);
    bool allSetUp() const { return m_setUp >= m_built; }
    void deleteHeld();

    quint64 m_built = 0;
    quint64 m_setUp = 0;
    bool m_watching = false;
    std::vector<QPointer<QWidget>> m_held;
};
