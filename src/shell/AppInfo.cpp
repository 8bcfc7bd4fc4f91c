#include "shell/AppInfo.h"

#include "shell/LegalAcceptanceModel.h"

namespace varnel::AppInfo {

QString shortVersion()
{
    return LegalAcceptanceModel::appShortVersion();
}

QString buildNumber()
{
    return LegalAcceptanceModel::appBuild();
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
