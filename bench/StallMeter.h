#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Records the longest gap between the ticks of a 5 ms timer: how long the
// event loop went without running. Both window benchmarks measure stalls so.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0 && now - m_last > m_longest)
                m_longest = now - m_last;
            m_last = now;
            ++m_ticks;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_longest = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }
    long ticks() const { return m_ticks; }
    // Stops and tells the longest gap.
    double stopMs()
    {
        stop();
        return longestMs();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    long m_ticks = 0;
};
