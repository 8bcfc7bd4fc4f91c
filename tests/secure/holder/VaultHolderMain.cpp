// Holds a Secure Vault unlocked until it is killed: "vault_holder <disk folder> <defaults file>".
// The keyring is in memory, so each run makes a new vault on the disk folder. Prints
// "mounted <mount point>" once the vault is mounted, or "failed <status>", and then waits.
#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "secure/SecureVault.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    varnel::InMemoryKeychain keychain;
    varnel::KeychainStore::setShared(&keychain);
    varnel::UserDefaults defaults(arguments[2]);
    varnel::SecureVault vault(defaults, varnel::SecureVaultTools{});
    vault.chooseHostDisk(arguments[1]);
    vault.unlock([&vault] {
        QTextStream out(stdout);
        if (vault.mountedPath())
            out << "mounted " << *vault.mountedPath() << Qt::endl;
        else
            out << "failed " << vault.status().value_or(QString()) << Qt::endl;
    });
    return app.exec();
}
