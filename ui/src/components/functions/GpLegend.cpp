#include "components/functions/GpLegend.h"

#include "chart/Panes.h"
#include "lib/format.h"
#include "theme.h"

namespace verdanix::ui {

namespace {

QString price(double v) { return core::fmtNumber(v, 2, 2); }

} // namespace

QList<chart::LegendSegment> legendLine(const core::Candle& bar,
    const std::optional<double>& previousClose, bool withVolume, const QList<LegendValue>& studies)
{
    QList<chart::LegendSegment> out;
    const auto pair = [&](const QString& key, const QString& value, const QColor& color) {
        out.append({ key, theme::MUTED, true });
        out.append({ value, color });
    };
    pair(QStringLiteral("O"), price(bar.open), theme::TEXT);
    pair(QStringLiteral("H"), price(bar.high), theme::TEXT);
    pair(QStringLiteral("L"), price(bar.low), theme::TEXT);
    pair(QStringLiteral("C"), price(bar.close), theme::TEXT);
    if (withVolume)
        pair(QStringLiteral("V"), chart::compactLabel(bar.volume), theme::TEXT);
    if (previousClose && *previousClose != 0) {
        const double change = bar.close - *previousClose;
        const double pct = change / *previousClose * 100;
        const QString sign = change >= 0 ? QStringLiteral("+") : QString();
        out.append({ QStringLiteral("%1%2 (%1%3%)")
                         .arg(sign, price(change), core::fmtNumber(pct, 2, 2, false)),
            change >= 0 ? theme::GREEN : theme::DOWN });
    }
    for (const LegendValue& s : studies)
        pair(s.name, s.value ? price(*s.value) : QStringLiteral("—"), s.color);
    return out;
}

} // namespace verdanix::ui
