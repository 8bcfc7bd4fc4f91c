/*
 * Writes a JSON value as text by walking it recursively into one shared byte array. appendValue()
 * picks the form by type and calls itself for the elements of containers, while appendString()
 * escapes both text values and object keys.
 */
#include "platform/ReportJson.h"

#include "platform/NumberText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(static_cast<unsigned char>(c)), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += c;
        }
    }
    out += '"';
}

void appendValue(QByteArray& out, const QJsonValue& value, int depth)
{
    // Elements stand one level deeper than their container's closing bracket: at depth 1 they get
    // 4 spaces and the bracket 2.
    const QByteArray inner((depth + 1) * 2, ' ');
    const QByteArray closing(depth * 2, ' ');
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        out += std::isfinite(number) ? machineNumber(number).toLatin1() : QByteArray("null");
        return;
    }
    case QJsonValue::String:
        appendString(out, value.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The container writes the indentation, not the element, so a nested value's opening
            // bracket can follow its key on the same line.
            out += inner;
            appendValue(out, array.at(i), depth + 1);
            // The last element gets no comma: with size 3, i = 2 gives 3 < 3, which is false.
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closing + ']';
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        QStringList keys = object.keys();
        // Sorting here fixes the order by QString's own comparison, which doesn't depend on the
        // locale.
        std::sort(keys.begin(), keys.end());
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += inner;
            appendString(out, keys.at(i));
            out += " : ";
            appendValue(out, object.value(keys.at(i)), depth + 1);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += closing + '}';
        return;
    }
    }
}

} // namespace

QByteArray reportJson(const QJsonValue& value)
{
    QByteArray out;
    appendValue(out, value, 0);
    return out;
}

} // namespace varnel
