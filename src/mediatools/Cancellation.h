#pragma once

#include <QObject>

#include <memory>

namespace varnel {

// A cancel request that one caller hands to the long-running operations it starts (ffmpeg
// runs, preparations). Once cancelled it stays cancelled: every operation started with it
// afterwards ends at once without starting a process. Main thread only.
class Cancellation : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<Cancellation> make() { return std::make_shared<Cancellation>(); }

    bool isCancelled() const { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

using CancellationPtr = std::shared_ptr<Cancellation>;

} // namespace varnel
