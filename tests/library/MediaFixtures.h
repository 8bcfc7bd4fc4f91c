#pragma once

#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace varnel::test {

// Encodes a short generated file with ffmpeg's lavfi sources. `tags` are "key=value" pairs
// given to -metadata. Audio unless `video` is set. True on success.
inline bool encodeMedia(const QString& path, const QStringList& tags = {}, bool video = false, double seconds = 1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds)};
    if (video) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("testsrc=size=96x64:rate=10:duration=%1").arg(seconds) << QStringLiteral("-c:v")
                  << QStringLiteral("mpeg4");
    }
    for (const QString& tag : tags)
        arguments << QStringLiteral("-metadata") << tag;
    arguments << path;
    return makeMedia(arguments);
}

// Copies a file, creating the destination's folder.
inline bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace varnel::test
