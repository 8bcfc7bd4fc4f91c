/*
 * Appends JSON tokens to one byte buffer, with a single flag that tells whether the next token
 * needs a comma before it. Opening a container or writing a key clears the flag; closing a
 * container or writing a value sets it. No stack of open containers is kept, so the caller has to
 * balance begin and end calls and put a key before each value of an object.
 */
#include "server/JsonWriter.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

namespace varnel {

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Code units of `Char` (char16_t for UTF-16, uchar for Latin-1) as a quoted JSON string.
// Written through a pointer into room made up front (a code unit never takes more than six
// bytes), then cut to what was written: one size check per string, not one per byte.
template <typename Char>
void appendEscaped(QByteArray& out, const Char* at, const Char* const end)
{
    const qsizetype start = out.size();
    out.resize(start + 6 * (end - at) + 2);
    char* cursor = out.data() + start;
    const auto escapeAsCodeUnit = [&cursor](char16_t c) {
        *cursor++ = '\\';
        *cursor++ = 'u';
        *cursor++ = hexDigit(c >> 12);
        *cursor++ = hexDigit((c >> 8) & 0xF);
        *cursor++ = hexDigit((c >> 4) & 0xF);
        *cursor++ = hexDigit(c & 0xF);
    };
    *cursor++ = '"';
    while (at != end) {
        const char16_t c = *at++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\' && c != u'/') {
                *cursor++ = char(c);
                continue;
            }
            switch (c) {
            case u'"': case u'\\': case u'/': *cursor++ = '\\'; *cursor++ = char(c); break;
            case u'\b': *cursor++ = '\\'; *cursor++ = 'b'; break;
            case u'\f': *cursor++ = '\\'; *cursor++ = 'f'; break;
            case u'\n': *cursor++ = '\\'; *cursor++ = 'n'; break;
            case u'\r': *cursor++ = '\\'; *cursor++ = 'r'; break;
            case u'\t': *cursor++ = '\\'; *cursor++ = 't'; break;
            default: escapeAsCodeUnit(c);
            }
            continue;
        }
        char32_t code = c;
        // The test against end comes before the read of the second unit, as a string may stop in
        // the middle of a pair. D83D DE00 becomes U+1F600 and then the four bytes F0 9F 98 80.
        if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at)) {
            code = QChar::surrogateToUcs4(c, *at++);
        } else if (QChar::isSurrogate(c)) {
            escapeAsCodeUnit(c); // half a pair, as the document writer has it
            continue;
        }
        // Each branch writes all but the last byte, which the line after them adds. U+00E9 gives
        // C3 here and A9 there.
        if (code < 0x800) {
            *cursor++ = char(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            *cursor++ = char(0xE0 | (code >> 12));
            *cursor++ = char(0x80 | ((code >> 6) & 0x3F));
        } else {
            *cursor++ = char(0xF0 | (code >> 18));
            *cursor++ = char(0x80 | ((code >> 12) & 0x3F));
            *cursor++ = char(0x80 | ((code >> 6) & 0x3F));
        }
        *cursor++ = char(0x80 | (code & 0x3F));
    }
    *cursor++ = '"';
    out.truncate(cursor - out.constData());
}

} // namespace

JsonWriter::JsonWriter(qsizetype reserve)
{
    m_text.reserve(reserve);
}

void JsonWriter::separate()
{
    if (m_needsComma)
        m_text.append(',');
}

void JsonWriter::beginObject()
{
    separate();
    m_text.append('{');
    m_needsComma = false;
}

void JsonWriter::endObject()
{
    m_text.append('}');
    // The closed container is itself a value of its parent, so a sibling after it needs a comma,
    // even after an empty one: [[],[]].
    m_needsComma = true;
}

void JsonWriter::beginArray()
{
    separate();
    m_text.append('[');
    m_needsComma = false;
}

void JsonWriter::endArray()
{
    m_text.append(']');
    m_needsComma = true;
}

void JsonWriter::key(QLatin1StringView name)
{
    // Checked in debug builds only; elsewhere the name goes out unescaped whatever it holds.
    Q_ASSERT(std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(uchar(c)); }));
    separate();
    m_text.append('"');
    m_text.append(name.data(), name.size());
    m_text.append("\":", 2);
    // The value that follows the colon must not get a comma of its own.
    m_needsComma = false;
}

void JsonWriter::value(QStringView text)
{
    separate();
    appendEscaped(m_text, text.utf16(), text.utf16() + text.size());
    m_needsComma = true;
}

void JsonWriter::value(QLatin1StringView text)
{
    separate();
    // Unsigned bytes keep Latin-1 characters from 0x80 up positive, so each equals its Unicode
    // code point.
    const auto* bytes = reinterpret_cast<const uchar*>(text.data());
    appendEscaped(m_text, bytes, bytes + text.size());
    m_needsComma = true;
}

void JsonWriter::value(bool flag)
{
    separate();
    m_text.append(flag ? QByteArrayView("true") : QByteArrayView("false"));
    m_needsComma = true;
}

void JsonWriter::value(double number)
{
    separate();
    if (std::isfinite(number))
        m_text.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
    else
        m_text.append("null", 4);
    m_needsComma = true;
}

void JsonWriter::value(int number)
{
    separate();
    // The longest 32-bit int, -2147483648, takes 11 characters, so the conversion can't run out of
    // room.
    char digits[16];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), number);
    m_text.append(digits, written.ptr - digits);
    m_needsComma = true;
}

} // namespace varnel
