#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace varnel {

// The layout of the self-check reports, so two builds' reports compare byte for byte:
// two-space indentation, " : " between a key and its value, the keys of every object sorted,
// "/" written "\/", other text as raw UTF-8 (only '"', '\\' and control characters escaped),
// numbers through machineNumber (a number that isn't finite is written null), "[]" and "{}"
// for empty containers, and no line break after the last character. Pure; any thread.
QByteArray reportJson(const QJsonValue& value);

} // namespace varnel
