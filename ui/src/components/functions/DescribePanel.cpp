/*
 * Shows the description of one symbol as a key-value list. The constructor and later changes of
 * symbol both go through setSymbol(), which has the frame load the record; describeRows() then
 * turns the answer into the rows of the list.
 */
#include "components/functions/DescribePanel.h"

#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/format.h"

#include <QVBoxLayout>

namespace verdanix::ui {

namespace fmt = core::fmt;

namespace {

QString range(std::optional<double> low, std::optional<double> high)
{
    return fmt::price(low) + QStringLiteral(" – ") + fmt::price(high);
}

QString newsTone(const core::Description& d)
{
    if (d.newsN == 0)
        return fmt::DASH;
    // Headlines without a score count as a score of 0. A score of 0.25 from 12 headlines, 7 up and
    // 3 down, reads "+0.25 · 12 HEADLINES (7↑ 3↓)".
    const double score = d.newsScore.value_or(0);
    return fmt::plusSign(score, 2) + fmt::fixed(score, 2)
        + QStringLiteral(" · %1 HEADLINES (%2↑ %3↓)").arg(d.newsN).arg(d.newsPos).arg(d.newsNeg);
}

} // namespace

QList<KvRow> describeRows(const core::Description& d)
{
    // The third member is the number that colours the row; only the news tone has one. Exchange
    // and currency show a dash when null, but an empty string stays empty.
    return {
        { QStringLiteral("NAME"), d.name, std::nullopt },
        { QStringLiteral("CLASS"), d.assetClass.toUpper(), std::nullopt },
        { QStringLiteral("EXCHANGE"), d.exchange.value_or(fmt::DASH), std::nullopt },
        { QStringLiteral("CURRENCY"), d.currency.value_or(fmt::DASH), std::nullopt },
        { QStringLiteral("LAST"), fmt::price(d.price), std::nullopt },
        { QStringLiteral("DAY RANGE"), range(d.dayLow, d.dayHigh), std::nullopt },
        { QStringLiteral("52W RANGE"), range(d.week52Low, d.week52High), std::nullopt },
        { QStringLiteral("VOLUME"), fmt::num(d.volume, 0), std::nullopt },
        // The tone's colour follows the score even when there are no headlines to show.
        { QStringLiteral("NEWS TONE"), newsTone(d), d.newsScore },
        { QStringLiteral("SOURCE"), d.source, std::nullopt },
    };
}

DescribePanel::DescribePanel(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("loading…"), Reread::HideContent, this))
    , m_list(new KvList)
{
    setObjectName(QStringLiteral("DescribePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame);
    m_frame->setContent(m_list);
    // Comes last because it starts a load, whose answer goes to the list placed in the frame
    // above.
    setSymbol(symbol);
}

void DescribePanel::setSymbol(const QString& symbol)
{
    // An empty symbol is asked for too: the service's refusal is the message to show.
    m_symbol = symbol;
    // The request holds its own copy of the symbol, so it doesn't depend on m_symbol, which a
    // later call may change.
    m_frame->load<core::Description>(
        [symbol](QObject* ctx, core::Callback<core::Description> done) {
            core::fetchDescribe(ctx, symbol, std::move(done));
        },
        [this](const core::Description& r) { m_list->setRows(describeRows(r)); });
}

} // namespace verdanix::ui
