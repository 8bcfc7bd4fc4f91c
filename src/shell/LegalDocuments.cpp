/*
 * Maps each document to its version identifier and to its text, read afresh from the built-in
 * resources on every call, with no shared state.
 */
#include "shell/LegalDocuments.h"

#include <QFile>
#include <QtGlobal>

namespace varnel::LegalDocuments {
namespace {

QString resourceText(const char* name)
{
    // Opened without the Text flag, so line breaks are not translated.
    QFile file(QStringLiteral(":/legal/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The legal document %s is missing from the program's resources", name);
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString versionIdentifier(Document document)
{
    switch (document) {
    case Document::Licence:
        return QLatin1String(kEulaVersion);
    case Document::Schedule:
        return QLatin1String(kScheduleVersion);
    case Document::Privacy:
        return QLatin1String(kPrivacyVersion);
    case Document::Notices:
        return QLatin1String(kNoticesVersion);
    }
    return {};
}

QString text(Document document)
{
    switch (document) {
    // The schedule is part of this text, so a change to schedule.txt changes the licence text too.
    // A licence "A\n" and a schedule "B" give "A\n\nB".
    case Document::Licence:
        // The licence file ends with its own line break; one more gives the empty line.
        return resourceText("licence.txt") + QLatin1Char('\n') + resourceText("schedule.txt");
    case Document::Schedule:
        return resourceText("schedule.txt");
    case Document::Privacy:
        return resourceText("privacy.txt");
    case Document::Notices:
        return resourceText("notices.txt");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace varnel::LegalDocuments
