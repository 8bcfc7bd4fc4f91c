#pragma once

#include "shell/LegalAcceptance.h"

#include <QDateTime>
#include <QObject>

#include <functional>

namespace varnel {

// Whether the current legal documents are accepted, and the only place an acceptance is
// recorded. Main thread only.
class LegalAcceptanceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAcceptedCurrent READ hasAcceptedCurrent NOTIFY hasAcceptedCurrentChanged)
public:
    using Clock = std::function<QDateTime()>;

    // The application's instance, over UserDefaults::shared().
    static LegalAcceptanceModel& shared();

    // A model over `defaults`; `clock` gives the moment of an acceptance (tests pin it).
    explicit LegalAcceptanceModel(UserDefaults& defaults, Clock clock = {}, QObject* parent = nullptr);

    bool hasAcceptedCurrent() const { return m_hasAcceptedCurrent; }

    // Records an acceptance with the two boxes' states; true when it was stored. Re-reads
    // the history afterwards and notifies observers whether or not the answer changed.
    bool record(LegalAcceptance::Action action, bool agreedToTerms, bool acknowledgedPrivacy);

signals:
    // Emitted on every assignment, also when the value stays the same.
    void hasAcceptedCurrentChanged(bool accepted);

private:
    LegalAcceptance::Store m_store;
    Clock m_clock;
    bool m_hasAcceptedCurrent = false;
};

} // namespace varnel
