#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringView>

namespace varnel {

// Writes JSON text straight into one growing buffer, byte for byte what QJsonDocument's
// compact form gives for the same values, except that every "/" inside a string is written
// "\/" as all of the server's answers carry it. It spares a busy route the tree of
// QJsonObjects and the second pass over the text. QJsonObject keeps its keys sorted, so a
// caller that must match it writes each object's keys in sorted order.
class JsonWriter {
public:
    explicit JsonWriter(qsizetype reserve = 0);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A key of plain ASCII letters and digits, which need no escaping.
    void key(QLatin1StringView name);
    void value(QStringView text);
    void value(QLatin1StringView text);
    void value(bool flag);
    // As QJsonValue(double): the shortest form that reads back the same, "null" when not finite.
    void value(double number);
    void value(int number);
    // A key and its value.
    template <typename Value>
    void member(QLatin1StringView name, const Value& value)
    {
        key(name);
        this->value(value);
    }

    QByteArray take() { return std::move(m_text); }

private:
    void separate();

    QByteArray m_text;
    bool m_needsComma = false;
};

} // namespace varnel
