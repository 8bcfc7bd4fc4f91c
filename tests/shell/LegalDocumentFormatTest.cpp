// The shipped legal texts keep the layout every reader of them relies on: the title and the
// date-and-version paragraph the acceptance records name, paragraphs split by one empty line
// (the saved file puts exactly one empty line around its separators), numbered sections and
// clauses, and the licence carrying the schedule at its end.
#include "shell/LegalDocuments.h"

#include "support/TempDir.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace varnel {
namespace {

using LegalDocuments::Document;

// Drops the title and the date-and-version paragraph and joins the rest as it was. A text with
// nothing after those two gives an empty string, which numberedLayoutProblems reports as a
// problem.
QString paragraphsAfterHeader(const QString& text)
{
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    return paragraphs.mid(2).join(QStringLiteral("\n\n"));
}

// Checks the body of a numbered text: headings "N. Heading" as one-line paragraphs numbered
// 1, 2, …; clause paragraphs "N.M …" numbered 1, 2, … inside their section; list items "- "
// only on the lines following a clause's first line. Returns what breaks that, one line each.
std::vector<std::string> numberedLayoutProblems(const QString& body)
{
    // A heading needs a space right after its dot and a clause needs a digit there, so "1. A" and
    // "1.1 x" can't be taken for each other.
    static const QRegularExpression heading(QStringLiteral("^(\\d+)\\. \\S.*$"));
    static const QRegularExpression clause(QStringLiteral("^(\\d+)\\.(\\d+) \\S"));
    std::vector<std::string> problems;
    int section = 0;
    int clauseNumber = 0;
    // Reports the section being left if it had no clause. It runs at each heading and once more
    // after the loop, because no heading follows the last section. The test for section > 0 keeps
    // it quiet before the first heading.
    const auto endSection = [&] {
        if (section > 0 && clauseNumber == 0)
            problems.push_back("section " + std::to_string(section) + " has no clause");
    };
    for (const QString& paragraph : body.split(QStringLiteral("\n\n"))) {
        const QStringList lines = paragraph.split(QLatin1Char('\n'));
        const std::string first = lines.first().toStdString();
        if (const auto match = heading.match(lines.first()); match.hasMatch()) {
            endSection();
            if (match.captured(1).toInt() != section + 1)
                problems.push_back("heading out of order: " + first);
            if (lines.size() != 1)
                problems.push_back("heading is not a paragraph of its own: " + first);
            // Counting goes on from the number found, not the one expected, so one gap gives one
            // problem: in 1, 3 with clause 3.1, the heading 3 is reported and 3.1 passes.
            section = match.captured(1).toInt();
            clauseNumber = 0;
            continue;
        }
        const auto match = clause.match(lines.first());
        if (!match.hasMatch()) {
            // The counters stay as they are, so the next clause is still compared with the last
            // numbered one.
            problems.push_back("paragraph is neither a heading nor a clause: " + first);
            continue;
        }
        // Both halves must fit. Under section 2 with no clause yet, only 2.1 passes: 1.2 has the
        // wrong section and 2.2 skips a number. A clause before any heading fails as well, since
        // section is still 0.
        if (match.captured(1).toInt() != section || match.captured(2).toInt() != clauseNumber + 1)
            problems.push_back("clause out of order: " + first);
        clauseNumber = match.captured(2).toInt();
        for (const QString& line : lines.mid(1)) {
            // The marker "- " is two characters long, so anything shorter than three is an item
            // without text.
            if (!line.startsWith(QLatin1String("- ")) || line.size() < 3)
                problems.push_back("line inside a clause is not a list item: " + line.toStdString());
        }
    }
    endSection();
    // Catches a body with no heading at all, for which endSection has nothing to report.
    if (section == 0)
        problems.push_back("no numbered section");
    return problems;
}

// Returns the licence without the schedule at its end. It cuts the schedule's length plus 2 for
// the line breaks between them: with 100 characters and a schedule of 30, the first 68 remain.
// This is right only while the licence really ends that way, which a test below asserts.
QString licenceAgreementPart()
{
    const QString licence = LegalDocuments::text(Document::Licence);
    return licence.left(licence.size() - LegalDocuments::text(Document::Schedule).size() - 2);
}

struct HeaderCase {
    const char* name;
    Document document;
    const char* titleLine;
    const char* dateAndVersion;
    // GoogleTest uses this to print a parameter; without it a failure would show the struct as raw
    // bytes.
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class LegalDocumentHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LegalDocumentHeader, StartsWithItsTitleThenItsDateAndVersion)
{
    const HeaderCase& c = GetParam();
    const QStringList paragraphs = LegalDocuments::text(c.document).split(QStringLiteral("\n\n"));
    // Stops the test before the indexing below could run past the list. Three paragraphs means the
    // two header ones and at least some body.
    ASSERT_GE(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0], QString::fromUtf8(c.titleLine));
    EXPECT_EQ(paragraphs[1], QString::fromUtf8(c.dateAndVersion));
}

// Where a header spans two lines they are joined by a single line break, so they stay one
// paragraph when the text is split. The strings hold dashes and dots outside ASCII, hence fromUtf8
// in the test.
INSTANTIATE_TEST_SUITE_P(
    Documents, LegalDocumentHeader,
    ::testing::Values(
        HeaderCase{"Licence", Document::Licence,
                   "Olvex Varnel Media Player — End User Licence Agreement and Product Schedule",
                   "Last updated: 10 November 2026\n"
                   "EULA version: VARNEL-EULA-2026-11-10 · Product Schedule version: VARNEL-SCHEDULE-2026-11-10"},
        HeaderCase{"Schedule", Document::Schedule, "Varnel Product Schedule",
                   "Schedule version: VARNEL-SCHEDULE-2026-11-10 · Last updated: 10 November 2026"},
        HeaderCase{"Privacy", Document::Privacy, "Olvex Varnel Media Player — Privacy Notice",
                   "Last updated: 7 November 2026\nPrivacy Notice version: VARNEL-PRIVACY-2026-11-07"},
        HeaderCase{"Notices", Document::Notices, "Olvex Varnel Media Player — Third-Party Notices",
                   "Last updated: 5 November 2026\nThird-Party Notices version: VARNEL-NOTICES-2026-11-05"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(LegalDocumentFormatTest, EveryTextIsPlainUtf8WithParagraphsSplitByOneEmptyLine)
{
    for (Document document : LegalDocuments::kAll) {
        const QString text = LegalDocuments::text(document);
        SCOPED_TRACE(LegalDocuments::versionIdentifier(document).toStdString());
        // Qt's decoder puts the replacement character where bytes are malformed, so finding one
        // reveals a damaged text.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << "not valid UTF-8";
        EXPECT_FALSE(text.contains(QLatin1Char('\r')));
        EXPECT_FALSE(text.contains(QLatin1Char('\t')));
        EXPECT_FALSE(text.contains(QStringLiteral("\n\n\n"))) << "more than one empty line";
        // The saved file joins texts with "\n\n==========\n\n": a line break at either end
        // would put a second empty line around the separator.
        EXPECT_FALSE(text.startsWith(QLatin1Char('\n')));
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << "trailing space: " << line.toStdString();
            // The check above sees only an ordinary space at the end. trimmed() strips other white
            // space too, so a line holding just a no-break space is caught here.
            EXPECT_FALSE(!line.isEmpty() && line.trimmed().isEmpty()) << "blank line that is not empty";
        }
    }
}

TEST(LegalDocumentFormatTest, TheLicenceEndsWithOneEmptyLineAndTheWholeScheduleOnce)
{
    const QString licence = LegalDocuments::text(Document::Licence);
    const QString schedule = LegalDocuments::text(Document::Schedule);
    ASSERT_TRUE(licence.endsWith(QStringLiteral("\n\n") + schedule));
    // A line break left at the end would make three in a row before the schedule, which is a
    // second empty line.
    EXPECT_FALSE(licenceAgreementPart().endsWith(QLatin1Char('\n')));
    // The title counts only as a paragraph of its own, so a mention within a sentence doesn't
    // matter, while a schedule included twice would give 2.
    EXPECT_EQ(licence.count(QStringLiteral("\n\nVarnel Product Schedule\n\n")), 1);
}

// The licence is checked without its schedule because the schedule has an unnumbered header and
// starts again at section 1. Checked as one body, both would be reported.
TEST(LegalDocumentFormatTest, TheLicenceScheduleAndPrivacyNoticeHaveNumberedSectionsAndClauses)
{
    const std::vector<std::pair<const char*, QString>> bodies{
        {"licence agreement", paragraphsAfterHeader(licenceAgreementPart())},
        {"schedule", paragraphsAfterHeader(LegalDocuments::text(Document::Schedule))},
        {"privacy notice", paragraphsAfterHeader(LegalDocuments::text(Document::Privacy))},
    };
    // Comparing with an empty list, rather than calling empty(), makes a failure print the
    // problems found.
    for (const auto& [name, body] : bodies)
        EXPECT_EQ(numberedLayoutProblems(body), std::vector<std::string>{}) << name;
}

// Tests the checker itself. The sound sample shows that it doesn't reject everything, and each
// broken one departs from the layout in one way, so a rule that stops working leaves its sample
// without a problem.
TEST(LegalDocumentFormatTest, TheNumberingCheckCatchesMisnumberedOrUnnumberedParagraphs)
{
    EXPECT_TRUE(numberedLayoutProblems(QStringLiteral("1. A\n\n1.1 x\n- y\n\n2. B\n\n2.1 z")).empty());
    const QStringList broken{
        QStringLiteral("1. A\n\n1.1 x\n\n3. C\n\n3.1 z"),   // a section skipped
        QStringLiteral("1. A\n\n1.2 x"),                    // a clause skipped
        QStringLiteral("1. A\n\n1.1 x\n\n2. B\n\n1.2 y"),   // a clause under the wrong section
        QStringLiteral("1. A\n\nplain words"),              // a paragraph without a number
        QStringLiteral("1. A\n\n1.1 x\nmore words"),        // a second line that is no list item
        QStringLiteral("1. A\n\n2. B\n\n2.1 x"),            // a section without clauses
    };
    for (const QString& body : broken)
        EXPECT_FALSE(numberedLayoutProblems(body).empty()) << body.toStdString();
}

TEST(LegalDocumentFormatTest, TheNoticesHaveNoNumberedHeadingsAndQuoteTheIconLicenceIndented)
{
    const QString notices = LegalDocuments::text(Document::Notices);
    // Matches both "1. " and "1.1 " at the start of a line. The pattern isn't in multiline mode,
    // where ^ would match at each line, so the line break is given as an alternative.
    EXPECT_FALSE(notices.contains(QRegularExpression(QStringLiteral("(^|\\n)\\d+\\.\\d* "))));

    // The quote is compared with the icon licence in the source tree, so a change to either one
    // without the other fails here.
    QFile licence(test::sourcePath(QStringLiteral("resources/icons/LICENSE")));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    QStringList quoted;
    // Empty lines stay empty, since indenting them would leave the trailing spaces that the layout
    // test forbids. Trimming removes the file's last line break, which would otherwise add an
    // empty line to the quote.
    for (const QString& line : QString::fromUtf8(licence.readAll()).trimmed().split(QLatin1Char('\n')))
        quoted.append(line.isEmpty() ? line : QStringLiteral("    ") + line);
    EXPECT_TRUE(notices.contains(QStringLiteral("\n\n") + quoted.join(QLatin1Char('\n')) + QStringLiteral("\n\n")));
}

} // namespace
} // namespace varnel
