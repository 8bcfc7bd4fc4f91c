/*
 * Offers two ways to a clip's still picture: the pieces of an ffmpeg command line, which the
 * caller has to run, and a frame grabbed natively in the calling thread.
 */
#include "editor/EditorClipThumb.h"

#include "platform/media/FrameGrabber.h"

#include <QUuid>

namespace varnel::EditorClipThumb {

QStringList seekValues()
{
    return {QStringLiteral("60"), QStringLiteral("0")};
}

// The height of -2 keeps the proportions and rounds to an even number: a 1920×1080 source gives
// 160×90.
QStringList extractArguments(const QString& seek, const QString& source, const QString& output)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-ss"),
            seek,
            QStringLiteral("-i"),
            source,
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            QStringLiteral("-vf"),
            QStringLiteral("scale=160:-2"),
            output};
}

QString frameFilePath(const QString& folder)
{
    return folder + QStringLiteral("/varnel-thumb-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(".jpg");
}

QImage nativeFrame(const QString& path)
{
    media::FrameGrabber grabber;
    if (!grabber.open(path))
        return {};
    const double duration = grabber.durationSeconds().value_or(0);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // lengths.
    if (!(duration > 0))
        return {};
    return grabber.frameAt(duration / 3, QSize(kMaxSide, kMaxSide));
}

} // namespace varnel::EditorClipThumb
