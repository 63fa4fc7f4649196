/*
 * Turns a statistics report into labelled rows and shows them in a frame. Setting a symbol, which
 * the constructor does too, starts a load through the frame, and the report that comes back goes
 * through statsRows into the list.
 */
#include "components/functions/StatsPanel.h"

#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/format.h"

#include <QVBoxLayout>

namespace verdanix::ui {

namespace fmt = core::fmt;

QList<KvRow> statsRows(const core::StatReport& s)
{
    // The figure goes in twice: formatted as text, and raw as the third field, whose sign picks
    // the colour. Rows that pass nullopt there, such as LAST and VOL 30D, stay uncoloured.
    auto signedPct = [](const char* label, std::optional<double> v) {
        return KvRow { QString::fromUtf8(label), fmt::pct(v), v };
    };
    return {
        { QStringLiteral("LAST"), fmt::price(s.last), std::nullopt },
        signedPct("RET 1D", s.return1dPct),
        signedPct("RET 1W", s.return1wPct),
        signedPct("RET 1M", s.return1mPct),
        signedPct("RET 3M", s.return3mPct),
        { QStringLiteral("VOL 30D (ANN.)"), fmt::pct(s.vol30dPct), std::nullopt },
        signedPct("MAX DD 1Y", s.maxDrawdown1yPct),
        signedPct("BEST DAY", s.bestDayPct),
        signedPct("WORST DAY", s.worstDayPct),
        { QStringLiteral("BARS"),
            QStringLiteral("%1 daily · %2d basis").arg(s.barsUsed).arg(s.basisDays), std::nullopt },
    };
}

StatsPanel::StatsPanel(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("loading…"), Reread::HideContent, this))
    , m_list(new KvList)
{
    setObjectName(QStringLiteral("StatsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame);
    m_frame->setContent(m_list);
    // Comes last because the load needs both the frame and the list in place.
    setSymbol(symbol);
}

void StatsPanel::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // The fetch lambda holds its own copy of the symbol, so it doesn't depend on the caller's
    // reference.
    m_frame->load<core::StatReport>(
        [symbol](QObject* ctx, core::Callback<core::StatReport> done) {
            core::fetchStats(ctx, symbol, std::move(done));
        },
        [this](const core::StatReport& r) { m_list->setRows(statsRows(r)); });
}

} // namespace verdanix::ui
