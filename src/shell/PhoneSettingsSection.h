#pragma once

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace varnel {

class LegalAcceptanceModel;
class MediaServer;

// The rows of the settings window's "Phone & iPad" section over the phone server: the serve
// switch (only once the legal documents are accepted; any other change stops the server), the
// note for a stopped server, and while it runs its addresses, the pairing code, the phone
// note, the firewall warning (while the reachability check finds a block), the mesh notes or
// the "Watch away from home" steps, the keep-awake switch and its note and the paired devices
// with "Forget All"; then the server's
// last error as a warning and the limits note. Rows follow the server's state live;
// rowsChanged() tells the window to fit its height.
//
// Main thread. The server and the legal model are not owned and must outlive the section.
class PhoneSettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kServeSwitch = "Serve my library on this network";
    static constexpr const char* kStoppedNote =
        "Off. When on, Varnel serves your watched folders to devices on this Wi-Fi — nothing else. It is never "
        "reachable from the internet, every device must be paired with the code, and the Secure Vault is not servable "
        "at all.";
    static constexpr const char* kPhoneNote =
        "On the iPhone: open that address in Safari, type the code once, then Share → Add to Home Screen — it gets "
        "Varnel's icon and opens full-screen, with Lock Screen controls. Where you stopped is shared with the computer both "
        "ways.";
    static constexpr const char* kKeepAwakeSwitch = "Keep this computer awake while serving";
    static constexpr const char* kAwakeNote =
        "The computer won't drop into idle sleep while the server is on, so it's still answering when you open Varnel "
        "somewhere else. The screen can still switch off, and closing the lid still sleeps it — no app can prevent "
        "that.";
    static constexpr const char* kMaySleepNote = "The computer may fall asleep and stop answering while you're out.";
    static constexpr const char* kPairedNote =
        "Paired devices stay paired across restarts, so the phone keeps working when you're away and can't read the "
        "code. Forget them and every device pairs again.";
    static constexpr const char* kFirewallWarning =
        "The firewall is blocking incoming connections — that address will not answer from your phone.";
    static constexpr const char* kAwayNote =
        "Right now this works only on your own Wi-Fi. A private mesh puts your computer and iPhone on one network wherever "
        "they are — nothing is published to the internet, and only your own devices can see it.";
    static constexpr const char* kTailscaleSite = "https://tailscale.com/download";
    static constexpr const char* kLimitsNote =
        "Honest limits: it works only while this computer is awake, and traffic is plain HTTP — safe on your own Wi-Fi or "
        "inside a private mesh, which is why no other route out is offered.";

    PhoneSettingsSection(MediaServer& server, LegalAcceptanceModel& legal, QWidget* parent = nullptr);

    QCheckBox* serveSwitch() const { return m_serve; }
    QCheckBox* keepAwakeSwitch() const { return m_keepAwake; }
    QAbstractButton* forgetAllButton() const { return m_forgetAll; }
    QAbstractButton* checkAgainButton() const { return m_checkAgain; }
    // "Open Firewall Settings": hidden when neither firewall-config nor gufw is installed.
    QAbstractButton* firewallSettingsButton() const { return m_firewallSettings; }
    // The texts of the visible labels, top to bottom.
    QStringList visibleTexts() const;

signals:
    void rowsChanged();

private:
    void refresh();
    void buildFirewallWarning(QVBoxLayout* layout);
    void buildAwayFromHome(QVBoxLayout* layout);

    MediaServer& m_server;
    LegalAcceptanceModel& m_legal;
    QCheckBox* m_serve;
    QLabel* m_stoppedNote;
    QWidget* m_running;
    QWidget* m_addressRows;
    QWidget* m_firewall = nullptr;
    QAbstractButton* m_firewallSettings = nullptr;
    QAbstractButton* m_checkAgain = nullptr;
    QWidget* m_meshNotes = nullptr;
    QWidget* m_awayGroup = nullptr;
    QWidget* m_awayContent = nullptr;
    QLabel* m_pairingCode;
    QCheckBox* m_keepAwake;
    QLabel* m_keepAwakeNote;
    QWidget* m_paired;
    QLabel* m_pairedCount;
    QAbstractButton* m_forgetAll;
    QLabel* m_error;
};

} // namespace varnel
