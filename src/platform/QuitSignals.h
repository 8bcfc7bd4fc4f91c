#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnel {

// Turns SIGINT, SIGTERM and SIGHUP into a queued signal on the main thread, so the
// application can save its state and quit through its normal path. Create once, on the
// main thread, after the QCoreApplication.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void drain();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace varnel
