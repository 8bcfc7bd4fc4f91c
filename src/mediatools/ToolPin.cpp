/*
 * Ties a managed executable to the build it came from through a small text file beside it. place()
 * prepares and probes a staged copy, renames it over the executable and then records the digest;
 * matches() later compares that record with the catalog's build. Because the record is written
 * last, an interrupted placement never records a digest for a file that isn't in place yet.
 */
#include "mediatools/ToolPin.h"

#include "mediatools/ToolProbe.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varnel {
namespace {

constexpr QFileDevice::Permissions kExecutablePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther; // 0755

using Error = ToolPin::PlacementError;

} // namespace

QString ToolPin::PlacementError::description() const
{
    switch (kind) {
    case Kind::stagingFailed:
        return QStringLiteral("Couldn't stage the new tool: %1").arg(detail);
    case Kind::replaceFailed:
        return QStringLiteral("Couldn't put the new tool in place: %1").arg(detail);
    case Kind::verificationFailed:
        return QStringLiteral("The new tool didn't pass its version check.");
    }
    return {};
}

QString ToolPin::pinPath(const QString& toolId, const QString& folder)
{
    return folder + u'/' + toolId + QStringLiteral(".pin");
}

bool ToolPin::matches(const QString& toolId, const QString& folder, const std::optional<ToolCatalog::PinnedBuild>& build)
{
    if (!build)
        return false;
    QFile file(pinPath(toolId, folder));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The read is bounded, so an oversized file costs at most 4096 bytes of memory.
    const QByteArray bytes = file.read(4096);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // Trimming lets a pin that ends in a newline still match; an empty pin file gives an empty
    // text.
    return text.trimmed() == build->sha256;
}

std::optional<ToolPin::PlacementError> ToolPin::place(const QString& sourceFile, const QString& toolId,
                                                      const QString& folder, const ToolCatalog::PinnedBuild& build,
                                                      const ManagedTool& tool)
{
    const QString finalPath = folder + u'/' + toolId;
    const QString stagedPath = finalPath + QStringLiteral(".new");
    // QFile::copy() refuses to overwrite, so a leftover would make the copy below fail.
    QFile::remove(stagedPath); // a leftover of an interrupted placement

    QFile source(sourceFile);
    if (!source.copy(stagedPath)) {
        const QString detail = source.errorString();
        QFile::remove(stagedPath);
        return Error{Error::Kind::stagingFailed, detail};
    }
    // The copy has to be executable before the probe can start it, whatever mode the source file
    // had.
    QFile staged(stagedPath);
    if (!staged.setPermissions(kExecutablePermissions)) {
        const QString detail = staged.errorString();
        QFile::remove(stagedPath);
        return Error{Error::Kind::stagingFailed, detail};
    }

    // Probing the staged copy, before the rename, means a tool that can't run here never replaces
    // a working one.
    if (!ToolProbe::run(stagedPath, tool.id)) {
        QFile::remove(stagedPath);
        return Error{Error::Kind::verificationFailed, {}};
    }

    // rename() replaces an existing executable in one step.
    if (std::rename(QFile::encodeName(stagedPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        const QString detail = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(stagedPath);
        return Error{Error::Kind::replaceFailed, detail};
    }
    QFile placed(finalPath);
    if (!placed.setPermissions(kExecutablePermissions))
        return Error{Error::Kind::replaceFailed, placed.errorString()};
    QString writeError;
    // If this write or the chmod above fails, the new executable already sits beside the earlier
    // pin, and matches() turns it down unless that pin holds the same digest.
    if (!AtomicFile::write(pinPath(toolId, folder), build.sha256.toUtf8(), &writeError))
        return Error{Error::Kind::replaceFailed, writeError};
    return std::nullopt;
}

} // namespace varnel
