#include "components/functions/GpLegend.h"

#include "chart/Panes.h"
#include "lib/format.h"
#include "theme.h"

namespace verdanix::ui {

namespace {

// What a narrow legend leaves out first: the studies, then volume, the open, then the high and
// low; the close and its change always show.
constexpr int DROP_STUDY = 4;
constexpr int DROP_VOLUME = 3;
constexpr int DROP_OPEN = 2;
constexpr int DROP_RANGE = 1;

} // namespace

QList<chart::LegendSegment> legendLine(const core::Candle& bar,
    const std::optional<double>& previousClose, bool withVolume, const QList<LegendValue>& studies)
{
    QList<chart::LegendSegment> out;
    const auto pair = [&](const QString& key, const QString& value, const QColor& color, int drop) {
        out.append({ key, theme::MUTED, true, drop });
        out.append({ value, color, false, drop });
    };
    // One bar's figures in one precision, the price cells' (4 decimals below 100): an FX pair
    // moves in its fourth.
    const int decimals = core::fmt::priceDecimals(bar.close);
    const auto price = [decimals](double v) { return core::fmtNumber(v, decimals, decimals); };
    pair(QStringLiteral("O"), price(bar.open), theme::TEXT, DROP_OPEN);
    pair(QStringLiteral("H"), price(bar.high), theme::TEXT, DROP_RANGE);
    pair(QStringLiteral("L"), price(bar.low), theme::TEXT, DROP_RANGE);
    pair(QStringLiteral("C"), price(bar.close), theme::TEXT, 0);
    if (withVolume)
        pair(QStringLiteral("V"), chart::compactLabel(bar.volume), theme::TEXT, DROP_VOLUME);
    if (previousClose && *previousClose != 0) {
        const double change = bar.close - *previousClose;
        const double pct = change / *previousClose * 100;
        const QString sign = change >= 0 ? QStringLiteral("+") : QString();
        out.append({ QStringLiteral("%1%2 (%1%3%)")
                         .arg(sign, price(change), core::fmtNumber(pct, 2, 2, false)),
            change >= 0 ? theme::GREEN : theme::DOWN });
    }
    for (const LegendValue& s : studies)
        pair(s.name, s.value ? price(*s.value) : QStringLiteral("—"), s.color, DROP_STUDY);
    return out;
}

} // namespace verdanix::ui
