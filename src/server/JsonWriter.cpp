#include "server/JsonWriter.h"

#include <QLocale>

#include <cmath>

namespace varnel {

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Code units of `Char` (char16_t for UTF-16, uchar for Latin-1) as a quoted JSON string.
template <typename Char>
void appendEscaped(QByteArray& out, const Char* at, const Char* const end)
{
    out.append('"');
    while (at != end) {
        const char16_t c = *at++;
        if (c < 0x80) {
            switch (c) {
            case u'"': out.append("\\\"", 2); break;
            case u'\\': out.append("\\\\", 2); break;
            case u'/': out.append("\\/", 2); break;
            case u'\b': out.append("\\b", 2); break;
            case u'\f': out.append("\\f", 2); break;
            case u'\n': out.append("\\n", 2); break;
            case u'\r': out.append("\\r", 2); break;
            case u'\t': out.append("\\t", 2); break;
            default:
                if (c < 0x20) {
                    const char escaped[] = {'\\', 'u', '0', '0', hexDigit(c >> 4), hexDigit(c & 0xF)};
                    out.append(escaped, sizeof escaped);
                } else {
                    out.append(char(c));
                }
            }
            continue;
        }
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at)) {
            code = QChar::surrogateToUcs4(c, *at++);
        } else if (QChar::isSurrogate(c)) {
            // Half a pair: escaped as its code unit, as the document writer does.
            const char escaped[] = {'\\', 'u', hexDigit(c >> 12), hexDigit((c >> 8) & 0xF), hexDigit((c >> 4) & 0xF),
                                    hexDigit(c & 0xF)};
            out.append(escaped, sizeof escaped);
            continue;
        }
        char bytes[4];
        int length = 0;
        if (code < 0x800) {
            bytes[length++] = char(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            bytes[length++] = char(0xE0 | (code >> 12));
            bytes[length++] = char(0x80 | ((code >> 6) & 0x3F));
        } else {
            bytes[length++] = char(0xF0 | (code >> 18));
            bytes[length++] = char(0x80 | ((code >> 12) & 0x3F));
            bytes[length++] = char(0x80 | ((code >> 6) & 0x3F));
        }
        bytes[length++] = char(0x80 | (code & 0x3F));
        out.append(bytes, length);
    }
    out.append('"');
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
    value(name);
    m_text.append(':');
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
    m_text.append(QByteArray::number(number));
    m_needsComma = true;
}

} // namespace varnel
