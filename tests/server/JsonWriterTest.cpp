// The hand-written JSON text against QJsonDocument's compact form of the same values (with
// "/" escaped as every answer has it): the listing must not change by a byte.
#include "server/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

// The document writer leaves "/" bare, so it is escaped afterwards. Replacing over the whole text
// is enough because in JSON a slash can occur only inside a string.
QByteArray documentText(const QJsonObject& object)
{
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    text.replace("/", "\\/");
    return text;
}

TEST(JsonWriterStrings, EscapeAsTheDocumentWriterDoes)
{
    // All 32 control characters in one string, appended one by one because the first is NUL, which
    // would end a C string literal.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    // The two spellings of Café, one with a composed é and one with a combining accent, must stay
    // different. 0x7F, 0x80 and 0x7FF sit at the edges where UTF-8 goes from one byte to two and
    // from two to three. Surrogates without a partner have no UTF-8 form, so the writer must treat
    // them just as the document does.
    const QString strings[] = {
        "",
        "plain name.mp3",
        "/home/ann/Music/<b>&x.mp4",
        "quote \" and back\\slash",
        controls,
        QString(QChar(0x7F)) + "del",
        QString::fromUtf8("Caf\u00e9 \u6f22\u5b57 \u0645"),
        QString::fromUtf8("Cafe\u0301"),
        QString::fromUtf8("\U0001F600 smile"),
        QString(QChar(0xD83D)) + "half a pair",           // a high surrogate alone
        "ends high" + QString(QChar(0xD83D)),
        QString(QChar(0xDE00)) + "low alone",
        QString(QChar(0xDE00)) + QString(QChar(0xD83D)), // the pair the wrong way round
        QString(QChar(0xFFFD)) + QString(QChar(0xFEFF)) + QString(QChar(0x80)) + QString(QChar(0x7FF)),
    };
    for (const QString& text : strings) {
        JsonWriter writer;
        writer.beginObject();
        writer.key(QLatin1StringView("value"));
        writer.value(text);
        writer.endObject();
        EXPECT_EQ(writer.take(), documentText(QJsonObject{{"value", text}})) << text.toStdString();
    }
    // Latin-1 text, as the fixed words are written.
    JsonWriter latin;
    latin.beginObject();
    latin.key(QLatin1StringView("value"));
    // The single byte \xe9 has to come out as the two UTF-8 bytes of é, and the quote and slash
    // still need escaping on this overload.
    latin.value(QLatin1StringView("application/vnd.apple.mpegurl \xe9\""));
    latin.endObject();
    EXPECT_EQ(latin.take(), documentText(QJsonObject{{"value", QString::fromLatin1("application/vnd.apple.mpegurl \xe9\"")}}));
}

TEST(JsonWriterValues, NumbersFlagsAndNestingMatchTheDocument)
{
    // JSON has no form for NaN or the infinities; the document writes null for them, and the
    // writer must do the same.
    const double numbers[] = {0.0, -0.0, 1.0, 601.0, 601.25, 0.1, 1.0 / 3, 1e-7, 1e17, 1e21, 2718.281828459045,
                              -42.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()};
    for (const double number : numbers) {
        JsonWriter writer;
        writer.beginObject();
        writer.key(QLatin1StringView("n"));
        writer.value(number);
        writer.endObject();
        EXPECT_EQ(writer.take(), documentText(QJsonObject{{"n", number}})) << number;
    }

    // Covers where commas belong: after an empty array, between objects in an array, after an
    // empty object and before a following key.
    JsonWriter writer;
    writer.beginObject();
    writer.key(QLatin1StringView("a"));
    writer.beginArray();
    writer.endArray();
    writer.key(QLatin1StringView("b"));
    writer.beginArray();
    writer.beginObject();
    writer.key(QLatin1StringView("x"));
    writer.value(true);
    writer.key(QLatin1StringView("y"));
    writer.value(false);
    writer.endObject();
    writer.beginObject();
    writer.endObject();
    writer.value(0);
    writer.value(QStringLiteral("s"));
    writer.endArray();
    writer.key(QLatin1StringView("c"));
    writer.value(7);
    writer.endObject();
    // QJsonObject orders its keys by name, so the writer calls above must add them in that order
    // (a, b, c and x, y) for the bytes to match.
    const QJsonObject expected{{"a", QJsonArray()},
                               {"b", QJsonArray{QJsonObject{{"x", true}, {"y", false}}, QJsonObject(), 0, "s"}},
                               {"c", 7}};
    EXPECT_EQ(writer.take(), documentText(expected));
}

} // namespace
} // namespace varnel
