/*
 * Composes the recovery card as a list of text lines and joins them into one string. Only the
 * path, the disk name and the time vary; the rest is fixed English wording, whatever the locale.
 * No password is passed in, so none can end up on the card.
 */
#include "shell/VaultRecoveryCard.h"

#include <QStringList>

namespace varnel {

QString vaultRecoveryCard(const std::optional<QString>& bundlePath, const QString& diskName, const QDateTime& generatedAt,
                          const QLocale& locale)
{
    // A bar of 59 double-line characters, used at the top, under the heading and at the end.
    const QString rule(59, QChar(0x2550));
    // Date and time are taken as generatedAt holds them, without conversion to another time zone.
    const QString generated = locale.toString(generatedAt.date(), QLocale::LongFormat) + QLatin1Char(' ')
        + locale.toString(generatedAt.time(), QLocale::ShortFormat);
    // Each entry is one printed line and an empty QString() is a blank one, so long sentences are
    // split by hand. diskName goes in unchanged, so the caller supplies the wording for when no
    // disk is chosen. The folder name in step 2 is fixed text that does not follow bundlePath;
    // renaming the vault folder means changing it here too.
    const QStringList lines{
        rule,
        QStringLiteral("  OLVEX VARNEL — SECURE VAULT RECOVERY CARD"),
        QStringLiteral("  Generated: ") + generated,
        rule,
        QString(),
        QStringLiteral("WHAT THE VAULT IS"),
        QStringLiteral("A standard gocryptfs encrypted folder (AES-256-GCM)."),
        QStringLiteral("It needs only gocryptfs — any Linux computer can open it."),
        QString(),
        QStringLiteral("WHERE IT LIVES"),
        bundlePath.value_or(QStringLiteral("No disk has been chosen yet — Settings → Secure Vault.")),
        QStringLiteral("(The name starts with a dot, so file managers hide it by default.)"),
        QString(),
        QStringLiteral("HOW TO OPEN IT — ON ANY COMPUTER, WITHOUT VARNEL"),
        QStringLiteral("1. Connect the disk \"") + diskName + QStringLiteral("\"."),
        QStringLiteral("2. Install gocryptfs (Debian, Ubuntu: apt install gocryptfs),"),
        QStringLiteral("   make an empty folder, e.g. ~/vault, and find \".varnel.vault.sparsebundle\"."),
        QStringLiteral("   (It is the path above; show hidden files to see it.)"),
        QStringLiteral("3. Run: gocryptfs <that path> ~/vault — it asks for the password."),
        QStringLiteral("4. Enter the password → everything inside appears in ~/vault."),
        QStringLiteral("   Run fusermount3 -u ~/vault when done to re-seal."),
        QString(),
        QStringLiteral("WHERE THE PASSWORD IS"),
        QStringLiteral("• On the original computer: Olvex Varnel → Settings → Secure Vault →"),
        QStringLiteral("  \"Reveal Vault Recovery Password\" (account password), or the keyring"),
        QStringLiteral("  (Passwords and Keys) → search \"secure-vault-password\""),
        QStringLiteral("  (service: com.olvexworks.olvex-varnel)."),
        QStringLiteral("• Your offline written copy — THIS CARD IS USELESS WITHOUT IT."),
        QStringLiteral("  The password is deliberately not printed here."),
        QString(),
        QStringLiteral("HARD TRUTHS"),
        QStringLiteral("• Lose the password AND the keyring → the contents are"),
        QStringLiteral("  unrecoverable. AES-256 has no back door."),
        QStringLiteral("• The vault is one folder: it can be backed up (any backup is"),
        QStringLiteral("  fine — it stays encrypted in backups) and it dies with the"),
        QStringLiteral("  drive if never backed up."),
        QString(),
        rule,
    };
    // Separators go only between entries: 38 entries give 37 line feeds, provided the path and
    // disk name contain none.
    return lines.join(QLatin1Char('\n'));
}

} // namespace varnel
