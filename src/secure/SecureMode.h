#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace varnel {

// The private mode's shared state as the rest of the player sees it. Main thread only.
//
// While `isActive()` is true the library counts no plays, the thumbnail cache answers no
// thumbnail, the player writes none of its resume keys, bookmarks store no resume position,
// the history goes to Secure Mode's sealed profile, and files made for the session (decoded
// copies, prepared videos) are listed in `sessionArtifacts()` to be deleted when it closes.
class SecureMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
    static SecureMode& shared();

    bool isActive() const { return m_isActive; }
    // Only the Secure Mode entry and exit flow (and tests) switch the mode.
    void setActive(bool active);

    const QSet<QString>& sessionArtifacts() const { return m_sessionArtifacts; }
    // Records a file made while the mode is on, so closing the mode deletes it.
    void insertSessionArtifact(const QString& path) { m_sessionArtifacts.insert(path); }

signals:
    void isActiveChanged(bool active);

private:
    SecureMode() = default;

    bool m_isActive = false;
    QSet<QString> m_sessionArtifacts;
};

} // namespace varnel
