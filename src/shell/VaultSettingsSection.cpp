/*
 * Runs a settings panel for an encrypted vault: its disk, its size, its recovery password and a
 * printable card. The constructor lays out the widgets once, and refresh then fills them from the
 * vault and from m_revealed, m_revealError and m_didCopy, so the password handlers change those
 * fields first and call refresh afterwards. A change in the vault itself arrives through its
 * changed signal and ends in the same refresh. The state of the disk is asked on a worker by
 * lookAtDisk, and showDiskLook uses the answer only while it matches the vault's current disk and
 * bundle.
 */
#include "shell/VaultSettingsSection.h"

#include "platform/AtomicFile.h"
#include "platform/KeychainStore.h"
#include "platform/UnjoinedPool.h"
#include "secure/SecurePasswordDialog.h"
#include "secure/SecureVault.h"
#include "shell/VaultRecoveryCard.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFileDialog.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexTheme.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <utility>

namespace varnel {
namespace {

using namespace olvex;

// The secondary text colour is taken from the parent's theme at the time of the call and set as
// WindowText, the palette role a QLabel paints its text with.
QLabel* noteLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(OlvexTextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OlvexTheme::textSecondary(parent));
    label->setPalette(palette);
    return label;
}

} // namespace

// An empty authenticate is replaced by the password dialog here, so revealPassword can call it
// without a test. There is no such fallback for now, which must be callable because
// recoveryCardText calls it directly. The vault is held by reference and has to outlive the
// section.
VaultSettingsSection::VaultSettingsSection(SecureVault& vault, Authenticate authenticate, std::function<QDateTime()> now,
                                           QWidget* parent)
    : QWidget(parent)
    , m_vault(vault)
    , m_authenticate(authenticate ? std::move(authenticate) : Authenticate(&authenticateWithPasswordDialog))
    , m_now(std::move(now))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* diskRow = new QHBoxLayout;
    diskRow->addWidget(new QLabel(QStringLiteral("Disk"), this));
    diskRow->addStretch(1);
    m_disk = new QLabel(this);
    m_disk->setTextFormat(Qt::PlainText);
    diskRow->addWidget(m_disk);
    diskRow->addSpacing(8);
    m_chooseDisk = new OlvexButton(QStringLiteral("Choose…"), OlvexButtonStyle::secondary, this);
    diskRow->addWidget(m_chooseDisk);
    layout->addLayout(diskRow);
    m_diskNote = noteLabel(this);
    layout->addWidget(m_diskNote);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Size"), this));
    sizeRow->addStretch(1);
    m_size = new QComboBox(this);
    m_size->setAccessibleName(QStringLiteral("Size"));
    // Each entry carries its gigabytes as item data. refresh finds the entry by that number and
    // the activated handler reads it back, so nothing depends on the label text.
    for (int gigabytes : kSizeOptions)
        m_size->addItem(sizeOptionLabel(gigabytes), gigabytes);
    sizeRow->addWidget(m_size);
    layout->addLayout(sizeRow);
    m_sizeNote = noteLabel(this);
    layout->addWidget(m_sizeNote);

    // This row and m_revealRow below are alternatives: refresh shows this one while m_revealed has
    // a value and the other one otherwise.
    m_revealedRow = new QWidget(this);
    auto* revealed = new QVBoxLayout(m_revealedRow);
    revealed->setContentsMargins(0, 0, 0, 0);
    auto* passwordRow = new QHBoxLayout;
    m_password = new QLabel(m_revealedRow);
    // A QLabel guesses the format by default, and a password that happened to look like HTML would
    // then lose characters on screen. Plain text shows it exactly.
    m_password->setTextFormat(Qt::PlainText);
    m_password->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(textStyleFont(OlvexTextStyle::caption).pointSizeF());
    m_password->setFont(mono);
    m_password->setWordWrap(true);
    passwordRow->addWidget(m_password, 1);
    m_copy = new OlvexButton(QStringLiteral("Copy"), OlvexButtonStyle::secondary, m_revealedRow);
    passwordRow->addWidget(m_copy);
    auto* hide = new OlvexButton(QStringLiteral("Hide"), OlvexButtonStyle::secondary, m_revealedRow);
    passwordRow->addWidget(hide);
    revealed->addLayout(passwordRow);
    QLabel* warning = noteLabel(m_revealedRow);
    warning->setText(QStringLiteral("This is the ONLY key to the vault. Write it somewhere offline safe — if the computer "
                                    "(and its keyring) is ever lost, this password is the recovery."));
    revealed->addWidget(warning);
    layout->addWidget(m_revealedRow);

    m_revealRow = new QWidget(this);
    auto* reveal = new QVBoxLayout(m_revealRow);
    reveal->setContentsMargins(0, 0, 0, 0);
    auto* revealButton = new OlvexButton(QStringLiteral("Reveal Vault Recovery Password…"), OlvexButtonStyle::secondary, m_revealRow);
    reveal->addWidget(revealButton, 0, Qt::AlignLeft);
    QLabel* revealNote = noteLabel(m_revealRow);
    revealNote->setText(QStringLiteral("Protected by your account password. Save it offline once — it's the only way into the "
                                       "vault without this computer."));
    reveal->addWidget(revealNote);
    layout->addWidget(m_revealRow);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xd7, 0x3a, 0x49));
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);

    auto* exportButton = new OlvexButton(QStringLiteral("Export Recovery Card…"), OlvexButtonStyle::secondary, this);
    layout->addWidget(exportButton, 0, Qt::AlignLeft);
    QLabel* cardNote = noteLabel(this);
    cardNote->setText(QStringLiteral("A printable instruction sheet for opening the vault without Varnel or this computer. It "
                                     "does NOT contain the password — pair it with your offline password copy."));
    layout->addWidget(cardNote);

    connect(m_chooseDisk, &QAbstractButton::clicked, this, [this] {
        const QString path = OlvexFileDialog::chooseFolder(
            nullptr, QStringLiteral("Choose where the Secure Vault lives"), diskPanelStart(),
            QStringLiteral("Pick a disk (or a folder on one). An external drive means unplugging it takes the vault "
                           "with it."));
        // An empty path means no folder was picked, and the vault keeps its disk.
        if (!path.isEmpty())
            chooseDisk(path);
    });
    // activated fires only for a pick by the user. With currentIndexChanged, the setCurrentIndex
    // call in refresh would write the size back to the vault.
    connect(m_size, &QComboBox::activated, this, [this](int index) { m_vault.setSizeGigabytes(m_size->itemData(index).toInt()); });
    connect(revealButton, &QAbstractButton::clicked, this, &VaultSettingsSection::revealPassword);
    connect(m_copy, &QAbstractButton::clicked, this, &VaultSettingsSection::copyPassword);
    connect(hide, &QAbstractButton::clicked, this, &VaultSettingsSection::hidePassword);
    connect(exportButton, &QAbstractButton::clicked, this, [this] {
        // The text is made before the dialog opens, so the card keeps the bundle path and time of
        // the click even if the vault changes while a file name is being chosen.
        const QString text = recoveryCardText();
        const QString path = OlvexFileDialog::chooseSavePath(
            nullptr, QStringLiteral("Save Recovery Card"), QDir::home().filePath(QString::fromLatin1(kCardFileName)));
        if (!path.isEmpty())
            exportRecoveryCard(path, text);
    });
    connect(&m_vault, &SecureVault::changed, this, &VaultSettingsSection::refresh);
    // The labels and row visibility left open above get their first values here.
    refresh();
}

// Below 1000 the number is shown as it is, so 500 gives "500 GB". From 1000 on it is divided as an
// integer, so 1000 gives "1 TB"; a larger option has to be a whole multiple of 1000 to be labelled
// exactly.
QString VaultSettingsSection::sizeOptionLabel(int gigabytes)
{
    if (gigabytes < 1000)
        return QString::number(gigabytes) + QStringLiteral(" GB");
    return QString::number(gigabytes / 1000) + QStringLiteral(" TB");
}

QString VaultSettingsSection::diskPanelStart()
{
    const QString user = qEnvironmentVariable("USER");
    for (const QString& candidate : {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user}) {
        // Without the test for an empty user the first candidate would be "/media/" itself, which
        // usually exists. With USER set to guest the order is /media/guest, /run/media/guest, then
        // the home directory.
        if (!user.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QDir::homePath();
}

// Takes the last component of the host path, so /media/guest/Backup is shown as "Backup". The
// fallback wording is made to fit inside a sentence, which is why refresh uses its own "Not
// chosen" for the label.
QString VaultSettingsSection::diskName() const
{
    if (m_vault.hostDisk().isEmpty())
        return QStringLiteral("your chosen disk");
    return QFileInfo(m_vault.hostDisk()).fileName();
}

// Redraws everything from current state and may be called at any time on the main thread. It also
// starts a new look at the disk, so each vault change, reveal, copy or hide checks the disk again.
void VaultSettingsSection::refresh()
{
    const bool chosen = !m_vault.hostDisk().isEmpty();
    m_disk->setText(chosen ? diskName() : QStringLiteral("Not chosen"));
    m_chooseDisk->setText(chosen ? QStringLiteral("Change…") : QStringLiteral("Choose…"));
    // findData returns -1 for a size that isn't among the options, which leaves the picker with no
    // selection.
    m_size->setCurrentIndex(m_size->findData(int(m_vault.sizeGigabytes())));
    // Applied before the new look starts: if the disk has just changed, the previous answer no
    // longer matches and the size is locked at once instead of when the worker replies.
    showDiskLook();
    lookAtDisk();

    m_revealedRow->setVisible(m_revealed.has_value());
    m_revealRow->setVisible(!m_revealed.has_value());
    m_password->setText(m_revealed.value_or(QString()));
    m_copy->setText(m_didCopy ? QStringLiteral("Copied ✓") : QStringLiteral("Copy"));
    m_error->setText(m_revealError.value_or(QString()));
    m_error->setVisible(m_revealError.has_value());
}

void VaultSettingsSection::lookAtDisk()
{
    // Requests made during a look collapse into one flag. Three refreshes while the worker is busy
    // lead to a single further look, which reads the vault's values afresh when it starts.
    if (m_diskLookRunning) {
        m_diskLookAgain = true;
        return;
    }
    // The inputs are copied out of the vault on the main thread, so the worker never touches
    // m_vault. They travel back with the result and let showDiskLook tell which disk it describes.
    DiskLook look{m_vault.hostDisk(), m_vault.bundlePath()};
    // With no disk and no bundle there is nothing to check, so the answer (not present, no vault)
    // is stored at once without a worker.
    if (look.hostDisk.isEmpty() && !look.bundle) {
        m_diskLook = look;
        showDiskLook();
        return;
    }
    // A pool nobody waits for at quit: an unplugged or stopped disk holds only its worker.
    static unjoined_pool::Pool* const lookers = unjoined_pool::make(QStringLiteral("vault-disk-look"), 1);
    m_diskLookRunning = true;
    auto* watcher = new QFutureWatcher<DiskLook>(this);
    // Connected before setFuture so that a look that finishes quickly isn't missed. The watcher is
    // a child of the section, so if the section is destroyed first the result is simply not
    // delivered.
    connect(watcher, &QFutureWatcher<DiskLook>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_diskLookRunning = false;
        m_diskLook = watcher->result();
        showDiskLook();
        // m_diskLookRunning is already false here; otherwise this call would only set the flag
        // again and no look would start.
        if (std::exchange(m_diskLookAgain, false))
            lookAtDisk();
    });
    // The lambda works on its own copy of look and is mutable because it fills in the two answers.
    // Both existence checks can block on a disk that doesn't respond, hence the worker.
    watcher->setFuture(lookers->run([look]() mutable {
        look.present = !look.hostDisk.isEmpty() && QFileInfo::exists(look.hostDisk);
        look.vaultExists = look.bundle && QFileInfo::exists(*look.bundle);
        return look;
    }));
}

void VaultSettingsSection::showDiskLook()
{
    const bool chosen = !m_vault.hostDisk().isEmpty();
    // An answer counts only for the inputs it was made with. If disk A was being looked at when
    // the user chose B, A's result arrives but leaves known false until the look at B is done.
    const bool known = m_diskLook && m_diskLook->hostDisk == m_vault.hostDisk() && m_diskLook->bundle == m_vault.bundlePath();
    if (!chosen)
        m_diskNote->setText(QStringLiteral("Pick the disk the encrypted vault lives on. An external drive is the point — unplug "
                                           "it and the vault leaves with it — but any disk works."));
    else if (known && !m_diskLook->present)
        m_diskNote->setText(QStringLiteral("“") + diskName()
                            + QStringLiteral("” isn't connected right now. Secure Mode will say so rather than failing quietly."));
    // Until the disk has answered no note calls it missing, and the size stays locked.
    m_diskNote->setVisible(!chosen || (known && !m_diskLook->present));
    if (!known) {
        m_size->setEnabled(false);
        return;
    }
    const bool vaultExists = m_diskLook->vaultExists;
    // The size can be picked only while no bundle was found, since it is fixed when the vault is
    // created.
    m_size->setEnabled(!vaultExists);
    m_sizeNote->setText(vaultExists ? QStringLiteral("A vault already exists on this disk; its size is fixed at creation. To "
                                                     "change it, move the contents out and delete the bundle.")
                                    : QStringLiteral("A ceiling, not an allocation — the vault is sparse, so it only occupies "
                                                     "what you actually put inside it."));
}

// There is no refresh here: the redraw comes through the vault's changed signal.
void VaultSettingsSection::chooseDisk(const QString& path)
{
    m_vault.chooseHostDisk(path);
}

// Clears the last error, asks for authentication and reads the keyring only after it succeeded.
// The outcome lands in m_revealed or m_revealError, and refresh shows it.
void VaultSettingsSection::revealPassword()
{
    m_revealError.reset();
    refresh();
    // The answer may come after the section is gone, so the callback holds a QPointer and gives up
    // when it is null.
    m_authenticate(QString::fromLatin1(kRevealReason), [self = QPointer<VaultSettingsSection>(this)](bool succeeded, QString error) {
        if (!self)
            return;
        if (!succeeded) {
            // A refusal without a message sets no error, so the section just stays on the reveal
            // button.
            if (!error.isEmpty())
                self->m_revealError = error;
            self->refresh();
            return;
        }
        const KeychainRead read = KeychainStore::shared().read(QString::fromLatin1(KeychainStore::kSecureVaultPasswordAccount));
        // Three outcomes are told apart: a stored password, a keyring that answered but has no
        // entry yet, and any other status, which is reported as the keyring being unavailable.
        if (read.found())
            self->m_revealed = read.value;
        else if (read.status == KeychainRead::Status::NotFound)
            self->m_revealError = QStringLiteral("No vault password yet — it's created the first time Secure Mode opens the vault.");
        else
            self->m_revealError = QString::fromLatin1(KeychainStore::kUnavailableMessage);
        self->refresh();
    });
}

void VaultSettingsSection::copyPassword()
{
    if (!m_revealed)
        return;
    // The clipboard takes ownership of this object in setMimeData, so it must not be deleted here.
    auto* data = new QMimeData;
    data->setText(*m_revealed);
    // Clipboard managers that honour the hint keep no history of it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    // Stays set, and the button keeps reading "Copied ✓", until hidePassword resets it.
    m_didCopy = true;
    refresh();
}

void VaultSettingsSection::hidePassword()
{
    if (m_revealed)
        m_revealed->fill(QLatin1Char('\0'));
    m_revealed.reset();
    // Reset together with the password, so the next reveal starts with "Copy" again.
    m_didCopy = false;
    refresh();
}

QString VaultSettingsSection::recoveryCardText() const
{
    return vaultRecoveryCard(m_vault.bundlePath(), diskName(), m_now());
}

// A failure goes into m_revealError, the field behind the one error label, so it takes the place
// of an earlier reveal message. The generic text with the path is used only when the writer gave
// no reason.
void VaultSettingsSection::exportRecoveryCard(const QString& path, const QString& text)
{
    QString error;
    if (AtomicFile::write(path, text.toUtf8(), &error))
        return;
    m_revealError = error.isEmpty() ? QStringLiteral("Couldn't write %1.").arg(path) : error;
    refresh();
}

void VaultSettingsSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A shown password doesn't outlive the window.
    if (m_revealed)
        hidePassword();
}

} // namespace varnel
