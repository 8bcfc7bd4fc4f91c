// varnel-server-harness FOLDER [--bench] [--port N]
//
// Makes a library under FOLDER (see HarnessLibrary), serves it on 127.0.0.1 and ::1's port N
// (0, the default: one the kernel picks) with its pairings in memory and its HLS folder in
// FOLDER, and prints the pairing line, then "harness port: N". Runs until SIGINT or SIGTERM.
#include "HarnessLibrary.h"

#include "platform/InMemoryKeychain.h"
#include "platform/QuitSignals.h"
#include "server/MediaServer.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool bench = arguments.removeAll(QStringLiteral("--bench")) > 0;
    quint16 port = 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--port")); at >= 0 && at + 1 < arguments.size()) {
        port = quint16(arguments.at(at + 1).toUShort());
        arguments.remove(at, 2);
    }
    if (arguments.size() != 1) {
        std::fputs("usage: varnel-server-harness FOLDER [--bench] [--port N]\n", stderr);
        return 2;
    }
    const QString folder = QDir(arguments.first()).absolutePath();

    using varnel::harness::HarnessLibrary;
    QString error;
    std::optional<HarnessLibrary> library =
        HarnessLibrary::make(folder, bench ? HarnessLibrary::Kind::Bench : HarnessLibrary::Kind::Browser, &error);
    if (!library) {
        std::fprintf(stderr, "varnel-server-harness: %s\n", qPrintable(error));
        return 1;
    }

    varnel::InMemoryKeychain keychain;
    varnel::MediaServer::Options options;
    options.port = port;
    options.keychain = &keychain;
    options.sources = library->sources();
    options.streamFolder = folder + QStringLiteral("/stream");
    options.printsPairingCode = true;
    varnel::MediaServer server(options);
    server.start();
    if (!server.isRunning()) {
        std::fprintf(stderr, "varnel-server-harness: %s\n", qPrintable(server.lastError().value_or(QString())));
        return 1;
    }
    std::printf("harness port: %u\n", unsigned(server.port()));
    std::fflush(stdout);

    varnel::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &varnel::QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); });
    const int status = app.exec();
    server.stop();
    return status;
}
