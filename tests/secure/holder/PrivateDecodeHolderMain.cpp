// A Secure Mode session that decodes, prepares and frames private media as the player, the
// video player and the editor do, until it is killed:
// "private_decode_holder <private folder> <frame ffmpeg> [<vault disk>]". The keyring is the
// Secret Service of the session bus it inherits. Enters the mode with the folder as its private
// folder and, given a disk, the Secure Vault on it unlocked; then prints "entered" (followed by
// the vault's mount point when it is mounted). For each line "decode <file>" on its input it
// prints "decoded <copy>" or "failed <text>", for each "prepare <video>" "prepared <copy>" or
// "failed <text>", and for each "frame <video>" it has the editor's file list make the video's
// small frame with <frame ffmpeg>, answering nothing.
#include "editor/EditorThumbnails.h"
#include "platform/KeychainStore.h"
#include "mediatools/VideoPreparer.h"
#include "playback/DecodeCacheDecoder.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 && arguments.size() != 4)
        return 2;
    const std::unique_ptr<varnel::KeychainStore> keychain = varnel::makeSecretServiceKeychain();
    varnel::KeychainStore::setShared(keychain.get());
    QTextStream out(stdout);

    varnel::SecureMode& mode = varnel::SecureMode::shared();
    varnel::SecureModeWiring wiring;
    wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
    using Unlocked = std::function<void(std::optional<QString>, std::optional<QString>)>;
    if (arguments.size() == 4) {
        varnel::SecureVault& vault = varnel::SecureVault::shared();
        vault.chooseHostDisk(arguments[3]);
        wiring.unlockVault = [&vault, &out](Unlocked unlocked) {
            vault.unlock([&vault, &out, unlocked = std::move(unlocked)] {
                unlocked(vault.mountedPath(), vault.unlockNotice());
                out << "entered " << vault.mountedPath().value_or(QStringLiteral("without a vault: ") + vault.status().value_or(QString()))
                    << Qt::endl;
            });
        };
    } else {
        wiring.unlockVault = [&out](Unlocked unlocked) {
            unlocked(std::nullopt, std::nullopt);
            out << "entered" << Qt::endl;
        };
    }
    mode.setWiring(std::move(wiring));
    mode.enter();
    mode.addFolders({arguments[1]});

    varnel::DecodeCacheDecoder decoder;
    varnel::EditorThumbnails::Services frameServices = varnel::EditorThumbnails::Services::system();
    frameServices.findFfmpeg = [ffmpeg = arguments[2]] { return std::optional<QString>(ffmpeg); };
    varnel::EditorThumbnails frames(frameServices);
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 2;
    QSocketNotifier readable(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &app, [&] {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.isEmpty()) {
            readable.setEnabled(false); // the test went away
            return;
        }
        if (line.startsWith(QStringLiteral("frame "))) {
            frames.request(line.mid(6));
            return;
        }
        if (line.startsWith(QStringLiteral("prepare "))) {
            varnel::VideoPreparer::Request request;
            request.trackPath = line.mid(8);
            varnel::VideoPreparer::prepare(request, [&out](const auto& prepared, const auto& error) {
                if (prepared)
                    out << "prepared " << prepared->media << Qt::endl;
                else
                    out << "failed " << (error ? error->description() : QString()) << Qt::endl;
            });
            return;
        }
        if (!line.startsWith(QStringLiteral("decode ")))
            return;
        decoder.decode(line.mid(7), [&out](const varnel::DecodeOutcome& outcome) {
            if (outcome.copyPath)
                out << "decoded " << *outcome.copyPath << Qt::endl;
            else
                out << "failed " << outcome.errorDescription << Qt::endl;
        });
    });
    return app.exec();
}
