#pragma once

#include "shell/ShellWindowHooks.h"
#include "sharedui/OlvexBackdrop.h"

class QAbstractButton;
class QLabel;

namespace varnel {

// The content of the "about" window: the application icon (left out when the application has
// none), name, version line and tagline, the beta notice, the "Olvex" badge, the company line,
// the buttons for the web site, "Contact Support" and "Legal", and the rights notice. 420 wide,
// as tall as its content, on the kit's backdrop. Holds no state. Main thread only.
class AboutView : public olvex::OlvexBackdrop {
public:
    static constexpr int kWidth = 420;
    static constexpr int kTextWidth = 340;

    explicit AboutView(ShellWindowHooks hooks, QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_icon; } // null without an application icon
    QLabel* versionLabel() const { return m_version; }
    QAbstractButton* websiteButton() const { return m_website; }
    QAbstractButton* supportButton() const { return m_support; }
    QAbstractButton* legalButton() const { return m_legal; }

private:
    ShellWindowHooks m_hooks;
    QLabel* m_icon = nullptr;
    QLabel* m_version;
    QAbstractButton* m_website;
    QAbstractButton* m_support;
    QAbstractButton* m_legal;
};

} // namespace varnel
