#pragma once

#include "mediatools/ToolInstaller.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace varnel {

class ToolSetupModel;

// The one gate through which the player obtains a runnable ffmpeg or ffprobe: a tool is
// looked up, the file found is version-probed once per run (an answer that passed is kept; one
// that failed is kept until the file changes), and, when asked to, the managed build is installed
// first, only after the legal documents were accepted.
//
// Main thread only: the kept reports are not locked.
class ToolProvisioning {
public:
    struct ProvisionError {
        enum class Kind {
            unknownTool,          // a name outside the managed tools
            unusableAfterInstall, // installed, but the lookup or the probe still fails
            termsNotAccepted,     // the legal documents are not accepted: nothing is downloaded
            installFailed,        // the installer's error, passed on unchanged in `install`
        };
        Kind kind = Kind::unknownTool;
        QString toolId;
        std::optional<ToolInstaller::InstallError> install;

        QString description() const;
    };

    // The surroundings of ensure(): where tools are looked up and installed, whether the
    // legal documents are accepted, and the model whose rows show an install.
    struct Environment {
        ToolInstaller::LocateContext where;
        std::function<bool()> termsAccepted;
        ToolSetupModel* setup = nullptr;

        // The real ones: the current lookup, the acceptance predicate the application set
        // (setTermsAccepted) and ToolSetupModel::shared().
        static Environment current();
    };

    // Whether the legal documents are accepted, asked at each download; the application sets
    // it once at start-up from the acceptance records (the shell). Until then no download is
    // allowed.
    static void setTermsAccepted(std::function<bool()> accepted);

    // A runnable copy of the tool, or nothing; never installs. Each call looks the tool up in
    // `where` (a look at the disk, no process); the first call for the file found probes it on
    // the calling thread. A passed probe is kept for that tool and file until the next clear, a
    // failed one until the next clear or until the file changes (device, inode, size or
    // modification time), so a broken tool isn't run again at every call.
    static std::optional<QString> usableURL(const QString& toolId);
    static std::optional<QString> usableURL(const QString& toolId, const ToolInstaller::LocateContext& where);
    // The kept report's version line after making sure the tool was looked up.
    static std::optional<QString> probedVersion(const QString& toolId);
    static std::optional<QString> probedVersion(const QString& toolId, const ToolInstaller::LocateContext& where);
    static void clearProbeCache();

    // Exactly one of the two is set.
    using EnsureCompletion = std::function<void(const std::optional<QString>& toolPath,
                                                const std::optional<ProvisionError>& error)>;
    // A runnable copy of the tool, installing the managed build first when none is usable and
    // the legal documents are accepted. `done` runs on the main thread (unless `context` is
    // gone), from the event loop also when the answer is known at once.
    static void ensure(const QString& toolId, EnsureCompletion done, QObject* context = nullptr);
    static void ensure(const QString& toolId, const Environment& environment, EnsureCompletion done,
                       QObject* context = nullptr);
};

} // namespace varnel
