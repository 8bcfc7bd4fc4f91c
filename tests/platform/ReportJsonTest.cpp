/*
 * Compares the whole text reportJson returns with the expected bytes, so a change in spacing, key
 * order, escaping or number format fails a test. Objects, arrays, a bare string and bare numbers
 * are each passed as the top-level value.
 */
#include "platform/ReportJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace varnel;

TEST(ReportJsonTest, LaysOutNestedValuesWithSortedKeysAndNoFinalLineBreak)
{
    // Keys are given out of order, and the empty array and empty object must stay on one line as
    // [] and {}.
    const QJsonObject report{
        {"scenario", "all"},
        {"jobs", QJsonArray{QJsonObject{{"state", "done"}, {"output", "/m/a (converted).mp4"}, {"label", "Edit"}},
                            QJsonObject{}}},
        {"empty", QJsonArray{}},
        {"flags", QJsonArray{true, false, QJsonValue::Null}},
    };
    EXPECT_EQ(reportJson(report),
              "{\n"
              "  \"empty\" : [],\n"
              "  \"flags\" : [\n"
              "    true,\n"
              "    false,\n"
              "    null\n"
              "  ],\n"
              "  \"jobs\" : [\n"
              "    {\n"
              "      \"label\" : \"Edit\",\n"
              "      \"output\" : \"\\/m\\/a (converted).mp4\",\n"
              "      \"state\" : \"done\"\n"
              "    },\n"
              "    {}\n"
              "  ],\n"
              "  \"scenario\" : \"all\"\n"
              "}");
}

TEST(ReportJsonTest, WritesTheErrorObject)
{
    EXPECT_EQ(reportJson(QJsonObject{{"error", "unknown scenario or too few files"}}),
              "{\n  \"error\" : \"unknown scenario or too few files\"\n}");
}

TEST(ReportJsonTest, EscapesOnlyWhatJsonNeedsAndKeepsUtf8Raw)
{
    // Mixes characters that must be escaped with a dash and an accented letter that must pass
    // through as UTF-8 bytes.
    const QString text = QString::fromUtf8("Stopped — Secure Mode closed \"x\" a\\b\n\t\x01 é/");
    EXPECT_EQ(reportJson(text), QByteArray("\"Stopped \xe2\x80\x94 Secure Mode closed \\\"x\\\" a\\\\b\\n\\t\\u0001 \xc3\xa9\\/\""));
}

TEST(ReportJsonTest, WritesNumbersTheSameInEveryLocale)
{
    // Whole doubles lose their fraction (80.0 gives 80), and 1e-7 is written out without an
    // exponent.
    EXPECT_EQ(reportJson(QJsonArray{80.0, 0.25, -1.0, 1e-7, 41}), "[\n  80,\n  0.25,\n  -1,\n  0.0000001,\n  41\n]");
    // JSON has no form for NaN or infinity, so both become null.
    EXPECT_EQ(reportJson(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(reportJson(std::numeric_limits<double>::infinity()), "null");
}
