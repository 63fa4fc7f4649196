#include "components/functions/AlertsPanel.h"

#include "lib/format.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace verdanix::ui {

std::optional<double> parseThreshold(const QString& text)
{
    QString rest;
    rest.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char('$') && c != QLatin1Char(',') && !c.isSpace())
            rest.append(c);
    if (rest.isEmpty())
        return 0.0;
    // Decimal notation only, so "inf", "nan" or hex never pass as a level.
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!decimal.match(rest).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(rest, &ok);
    // An exponent beyond the double range still reads as a number: an infinite one.
    if (!ok)
        return rest.startsWith(QLatin1Char('-')) ? -INFINITY : INFINITY;
    return value;
}

std::variant<ArmRequest, QString> armRequest(
    const QString& symbolField, const QString& op, const QString& thresholdField)
{
    const QString symbol = symbolField.trimmed().toUpper();
    const std::optional<double> threshold = parseThreshold(thresholdField);
    if (symbol.isEmpty() || !threshold || !std::isfinite(*threshold) || *threshold <= 0)
        return ARM_ERROR;
    return ArmRequest { symbol, op, *threshold };
}

QString conditionText(const core::AlertRule& rule)
{
    const QString glyph
        = rule.op == QLatin1String("above") ? QStringLiteral("≥") : QStringLiteral("≤");
    return glyph + QLatin1Char(' ') + core::fmtPx(rule.threshold);
}

QString triggerTime(std::optional<double> triggeredAtMs)
{
    if (!triggeredAtMs || *triggeredAtMs == 0)
        return {};
    const QTime time = QDateTime::fromMSecsSinceEpoch(qint64(*triggeredAtMs)).toLocalTime().time();
    return QLocale::system().toString(time, QStringLiteral("HH:mm:ss"));
}

QString alertStatusText(const core::AlertRule& rule)
{
    if (!rule.triggered())
        return QStringLiteral("● ARMED");
    const QString price = rule.firedPrice ? core::fmtPx(*rule.firedPrice) : QStringLiteral("—");
    return QStringLiteral("⚡ ") + price + QStringLiteral(" · ") + triggerTime(rule.triggeredAt);
}

QString thresholdPlaceholder(std::optional<double> lastPrice)
{
    if (!lastPrice || *lastPrice == 0)
        return QStringLiteral("threshold");
    return QStringLiteral("last ") + core::fmtPx(*lastPrice);
}

FiringWatch::FiringWatch(const QList<core::AlertFireItem>& alerts)
{
    if (!alerts.isEmpty())
        m_front = alerts.first();
}

bool FiringWatch::takeNew(const QList<core::AlertFireItem>& alerts)
{
    if (alerts.isEmpty())
        return false;
    if (m_front && *m_front == alerts.first())
        return false;
    m_front = alerts.first();
    return true;
}

} // namespace verdanix::ui
