// A Secure Mode session that decodes private audio as the player does, until it is killed:
// "private_decode_holder <private folder>". The keyring is the Secret Service of the session
// bus it inherits. Enters the mode with the folder as its private folder and prints "entered";
// then, for each line "decode <file>" on its input, prints "decoded <copy>" or "failed <text>",
// and for each "prepare <video>" (as the video player does) "prepared <copy>" or "failed <text>".
#include "platform/KeychainStore.h"
#include "mediatools/VideoPreparer.h"
#include "playback/DecodeCacheDecoder.h"
#include "secure/SecureMode.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2)
        return 2;
    const std::unique_ptr<varnel::KeychainStore> keychain = varnel::makeSecretServiceKeychain();
    varnel::KeychainStore::setShared(keychain.get());

    varnel::SecureMode& mode = varnel::SecureMode::shared();
    varnel::SecureModeWiring wiring;
    wiring.authenticate = [](const QString&, std::function<void(bool, QString)> answered) { answered(true, {}); };
    wiring.unlockVault = [](std::function<void(std::optional<QString>, std::optional<QString>)> unlocked) { unlocked(std::nullopt, std::nullopt); };
    mode.setWiring(std::move(wiring));
    mode.enter();
    mode.addFolders({arguments[1]});
    QTextStream out(stdout);
    out << (mode.isActive() ? "entered" : "not entered") << Qt::endl;

    varnel::DecodeCacheDecoder decoder;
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
