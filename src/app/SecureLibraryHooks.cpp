/*
 * Fills in the callbacks through which the library pages drive Secure Mode, its folders and its
 * vault. Most ask the shared SecureMode at the moment of the call, so a page sees the current
 * state and not that of its creation. The vault and the library are captured by reference and must
 * outlive the hooks. Work that takes time reports through a `done` callback, and both rescan
 * services call thers once the scan is over.
 */
#include "app/SecureLibraryHooks.h"

#include "library/LibraryModel.h"
#include "pages/LibraryPageHooks.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"

#include <QFileInfo>
#include <QFutureWatcher>

#include <memory>

namespace varnel {
namespace {

// Calls `done` once no rescan of Secure Mode runs any more: at once when none started.
void rescanSecureMode(std::function<void()> done)
{
    // The rescan is requested first and isScanning() read afterwards; in the other order a scan
    // begun here would be missed and `done` would come too early.
    SecureMode& mode = SecureMode::shared();
    mode.rescan();
    if (!mode.isScanning()) {
        done();
        return;
    }
    // The lambda must disconnect itself, but its handle exists only after connect() returns. The
    // shared pointer is captured first and filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&mode, &SecureMode::rescanFinished, &mode, [connection, done = std::move(done)] {
        // Another rescan may already be running when this signal arrives. The connection then
        // stays and waits for the next finish.
        if (SecureMode::shared().isScanning())
            return;
        // Disconnected before `done` runs, so a rescan started from inside `done` can't call it a
        // second time.
        QObject::disconnect(*connection);
        done();
    });
}

} // namespace

void addSecureModeHooks(LibraryPageHooks& hooks, SecureVault& vault, LibraryModel& library)
{
    // Starts the rescan without waiting for its end, unlike rescanSecure below, which reports
    // back.
    hooks.secureRescan = [] { SecureMode::shared().rescan(); };

    SecureFolderHooks& folders = hooks.secureFolders;
    folders.folders = [] { return SecureMode::shared().folders(); };
    folders.addFolders = [](const QStringList& paths) { SecureMode::shared().addFolders(paths); };
    folders.removeFolder = [](const QString& path) { SecureMode::shared().removeFolder(path); };
    folders.isScanning = [] { return SecureMode::shared().isScanning(); };
    folders.vaultStatus = [&vault] { return vault.status(); };
    folders.vaultHelp = [&vault] {
        // Shows just the last part of the disk's path: a size of 500 and a host disk of
        // "/media/backup" give "500 GB AES-256 vault on backup", followed by the mount note.
        const QString host = vault.hostDisk().isEmpty() ? QStringLiteral("your chosen disk") : QFileInfo(vault.hostDisk()).fileName();
        return QString::number(vault.sizeGigabytes()) + QStringLiteral(" GB AES-256 vault on ") + host
               + QStringLiteral(" — mounted only while Secure Mode is on");
    };

    VaultServices services;
    services.isActive = [] { return SecureMode::shared().isActive(); };
    services.mountPath = [] { return SecureMode::shared().vaultPath(); };
    services.bundlePath = [&vault] { return vault.bundlePath(); };
    // Turns the vault's answer round: a new path means success and becomes nullopt, while no path
    // becomes the error text. Even an empty error text still counts as a failure, because the
    // optional holds a value. The new path itself is not passed on.
    services.moveIn = [&vault](const QString& path, std::function<void(const std::optional<QString>& error)> done) {
        vault.moveIn(path, [done = std::move(done)](const std::optional<QString>& newPath, const QString& error) {
            done(newPath ? std::nullopt : std::optional<QString>(error));
        });
    };
    // A watcher answers for a scan that was already over (or never ran) too.
    services.rescanLibrary = [&library](std::function<void()> done) {
        // The library owns the watcher, so if the library goes first the watcher goes with it and
        // `done` is not called.
        auto* watcher = new QFutureWatcher<void>(&library);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
            // The watcher is still sending its signal here, so it can't be deleted directly;
            // deleteLater() leaves that to the event loop.
            watcher->deleteLater();
            done();
        });
        // Set after connecting, so the finish can't slip by before anything listens.
        watcher->setFuture(library.rescan());
    };
    services.rescanSecure = &rescanSecureMode;
    services.setLastError = [](const QString& error) { SecureMode::shared().setLastError(error); };
    hooks.vault = std::move(services);
}

} // namespace varnel
