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

inline QString str(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toString();
}

inline double num(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toDouble();
}

inline qint64 integer(const QJsonObject& o, QLatin1String key)
{
    return static_cast<qint64>(o.value(key).toDouble());
}

inline bool boolean(const QJsonObject& o, QLatin1String key)
{
    return o.value(key).toBool();
}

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
