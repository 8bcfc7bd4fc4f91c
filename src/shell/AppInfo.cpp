/*
 * Splits the build's dotted version into a short version and a build number, and joins these with
 * the header's constants into the texts and links the windows show.
 */
#include "shell/AppInfo.h"

#include <QStringList>

namespace varnel::AppInfo {

VersionTexts versionTexts(const QString& projectVersion)
{
    const QStringList parts = projectVersion.split(u'.', Qt::SkipEmptyParts);
    VersionTexts texts{QStringLiteral("1.0"), QStringLiteral("1")};
    if (!parts.isEmpty())
        texts.shortVersion = parts.mid(0, 3).join(u'.');
    if (parts.size() > 3)
        texts.buildNumber = parts.mid(3).join(u'.');
    return texts;
}

QString projectVersion()
{
#ifdef VARNEL_PROJECT_VERSION
    // QStringLiteral needs a string literal, so the macro must expand to quoted text.
    return QStringLiteral(VARNEL_PROJECT_VERSION);
#else
    // An empty version makes shortVersion() "1.0" and buildNumber() "1".
    return {};
#endif
}

QString shortVersion()
{
    return versionTexts(projectVersion()).shortVersion;
}

QString buildNumber()
{
    return versionTexts(projectVersion()).buildNumber;
}

QString versionLine(const QString& shortVersion, const QString& buildNumber)
{
    return QStringLiteral("Version ") + shortVersion + QStringLiteral(" (") + buildNumber + QStringLiteral(")")
        + QStringLiteral(" · ") + QStringLiteral("Beta");
}

QString versionLine()
{
    return versionLine(shortVersion(), buildNumber());
}

QString betaNotice()
{
    return QLatin1String(kDisplayName)
        + QStringLiteral(" is in beta — it works, and it is still being shaped. If something breaks, tell us at ")
        + QLatin1String(kSupportAddress) + QStringLiteral(".");
}

QUrl websiteUrl()
{
    static const QUrl url(QString::fromLatin1(kWebsite));
    return url;
}

QUrl supportMailUrl()
{
    return QUrl(QStringLiteral("mailto:") + QLatin1String(kSupportAddress));
}

} // namespace varnel::AppInfo
