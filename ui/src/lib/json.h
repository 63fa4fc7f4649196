#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::core::json {

// Lenient readers for service records: the client validates nothing, so a missing key or a value
// of another type reads as the type's empty value (or none, for the "or null" fields).

inline QString str(const QJsonObject& o, QLatin1String key) { return o.value(key).toString(); }

inline double num(const QJsonObject& o, QLatin1String key) { return o.value(key).toDouble(); }

/// Thrown by a reader for a value that no sound record holds; the service call that read it
/// fails with `message` (sendCall catches it, so it never leaves the call's completion).
struct BadRecord
{
    QString message;
};

/// An integer field; a number outside the 64-bit range (1e300) makes the record bad, since it
/// has no integer value at all. Other types read as 0, as every reader here is lenient.
inline qint64 integer(const QJsonObject& o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // -2^63 is a qint64, 2^63 is not; the comparison is false for NaN as well.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw BadRecord { QStringLiteral("bad record: \"%1\" is out of range").arg(key) };
    return static_cast<qint64>(d);
}

inline bool boolean(const QJsonObject& o, QLatin1String key) { return o.value(key).toBool(); }

inline std::optional<double> optNum(const QJsonValue& v)
{
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

inline std::optional<double> optNum(const QJsonObject& o, QLatin1String key)
{
    return optNum(o.value(key));
}

inline std::optional<QString> optStr(const QJsonObject& o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

inline QStringList strList(const QJsonValue& v)
{
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue& item : array)
        out.append(item.toString());
    return out;
}

inline QStringList strList(const QJsonObject& o, QLatin1String key)
{
    return strList(o.value(key));
}

inline QList<std::optional<double>> optNumList(const QJsonValue& v)
{
    QList<std::optional<double>> out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue& item : array)
        out.append(optNum(item));
    return out;
}

/// Reads an array of objects with `read` (a function of QJsonObject).
template <typename Read>
auto list(const QJsonValue& v, Read read) -> QList<decltype(read(QJsonObject {}))>
{
    QList<decltype(read(QJsonObject {}))> out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue& item : array)
        out.append(read(item.toObject()));
    return out;
}

} // namespace verdanix::core::json
