#pragma once

#include "sharedui/OlvexEmptyState.h"

namespace varnel {

// Says that the normal items of a kind stay hidden while Secure Mode is on: titled
// "Secure Mode" with the lock, "Your normal <subject> stay in the normal world. Exit Secure
// Mode (click the gold chip) to see them again." Main thread.
class SecureHiddenNotice : public olvex::OlvexEmptyState {
public:
    explicit SecureHiddenNotice(const QString& subject, QWidget* parent = nullptr);

    static QString message(const QString& subject);
};

} // namespace varnel
