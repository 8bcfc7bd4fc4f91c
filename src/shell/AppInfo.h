#pragma once

#include <QString>
#include <QUrl>

namespace varnel {

// The application's name, version texts and the maker's addresses, as the About and Legal
// windows show them. Any thread.
namespace AppInfo {

inline constexpr const char* kDisplayName = "Olvex Varnel Media Player";
inline constexpr const char* kWebsite = "https://olvexworks.com";
inline constexpr const char* kWebsiteDomain = "olvexworks.com";
inline constexpr const char* kSupportAddress = "support@olvexworks.com";
inline constexpr const char* kTagline = "The media player Linux never had.";
inline constexpr const char* kCompanyLine = "Proudly part of Olvex Works — a standalone Olvex app.";
inline constexpr const char* kRightsNotice = "© 2026 Olvex Works. All rights reserved.";

// A version as the build gives it ("2.3.0.57"), split for people: the first three numbers
// (at most) are the short version, a fourth the build number. "1.0" and "1" stand in for
// missing parts.
struct VersionTexts {
    QString shortVersion;
    QString buildNumber;
};
VersionTexts versionTexts(const QString& projectVersion);

// The build's version, from the project's version in CMakeLists.txt: what updates compare,
// every acceptance record stores and About shows.
QString projectVersion();
QString shortVersion();
QString buildNumber();

// "Version 2.3 (57) · Beta".
QString versionLine(const QString& shortVersion, const QString& buildNumber);
QString versionLine();

// "Olvex Varnel Media Player is in beta — it works, and it is still being shaped. If
// something breaks, tell us at support@olvexworks.com."
QString betaNotice();

QUrl websiteUrl();
// "mailto:" and the support address.
QUrl supportMailUrl();

} // namespace AppInfo
} // namespace varnel
