#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;

namespace varnel {

class SecureVault;

// The "Secure Vault" section of the settings: where the vault lives, its size ceiling, the
// recovery password (shown after the account password, hidden again with the window) and the
// recovery card. It reads the vault model and sets its disk and size; the password is read from
// the keyring and lives only in the shown label. Main thread.
class VaultSettingsSection : public QWidget {
    Q_OBJECT
public:
    using Authenticate = std::function<void(const QString& reason, std::function<void(bool succeeded, QString error)>)>;

    static constexpr int kSizeOptions[] = {50, 100, 250, 500, 1000};
    static constexpr const char* kRevealReason = "reveal the Secure Vault recovery password";
    static constexpr const char* kCardFileName = "Olvex Varnel Vault Recovery Card.txt";

    // `authenticate` asks the account password (the password dialog when empty); `now` is the
    // clock of the recovery card.
    explicit VaultSettingsSection(SecureVault& vault, Authenticate authenticate = {},
                                  std::function<QDateTime()> now = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    // "50 GB" … "500 GB", "1 TB".
    static QString sizeOptionLabel(int gigabytes);
    // Where the disk panel opens: /media/$USER, /run/media/$USER or $HOME, the first that exists.
    static QString diskPanelStart();

    void chooseDisk(const QString& path);
    void revealPassword();
    void copyPassword();
    void hidePassword();
    // Writes the card `text` (made when the export was asked for) to `path` atomically; a
    // failure shows the path and the reason.
    void exportRecoveryCard(const QString& path, const QString& text);
    QString recoveryCardText() const;

    const std::optional<QString>& revealedPassword() const { return m_revealed; }
    const std::optional<QString>& revealError() const { return m_revealError; }
    bool didCopy() const { return m_didCopy; }

    QLabel* diskLabel() const { return m_disk; }
    QLabel* diskNote() const { return m_diskNote; }
    QComboBox* sizePicker() const { return m_size; }
    QLabel* sizeNote() const { return m_sizeNote; }
    QLabel* errorLabel() const { return m_error; }
    // Whether a look at the vault's disk (is it there, does it hold the vault) hasn't answered.
    bool isLookingAtDisk() const { return m_diskLookRunning; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // What a look at the disk found, for the disk and bundle it looked at.
    struct DiskLook {
        QString hostDisk;
        std::optional<QString> bundle;
        bool present = false;
        bool vaultExists = false;
    };

    void refresh();
    // Looks at the disk on a worker (an external disk may not answer) and shows what it
    // found once it answers; one look at a time, the latest inputs looked at last.
    void lookAtDisk();
    void showDiskLook();
    QString diskName() const;

    SecureVault& m_vault;
    Authenticate m_authenticate;
    std::function<QDateTime()> m_now;
    std::optional<QString> m_revealed;
    std::optional<QString> m_revealError;
    bool m_didCopy = false;

    QLabel* m_disk = nullptr;
    QAbstractButton* m_chooseDisk = nullptr;
    QLabel* m_diskNote = nullptr;
    QComboBox* m_size = nullptr;
    QLabel* m_sizeNote = nullptr;
    QWidget* m_revealedRow = nullptr;
    QLabel* m_password = nullptr;
    QAbstractButton* m_copy = nullptr;
    QWidget* m_revealRow = nullptr;
    QLabel* m_error = nullptr;
    std::optional<DiskLook> m_diskLook;
    bool m_diskLookRunning = false;
    bool m_diskLookAgain = false;
};

} // namespace varnel
