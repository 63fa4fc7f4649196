#pragma once

#include "components/panel/Chips.h"
#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/reports.h"

#include <QWidget>

#include <optional>

namespace verdanix::ui {

class Hint;
class PanelFrame;

/// Most expiry chips shown; later expiries cannot be chosen.
inline constexpr int OMON_MAX_CHIPS = 10;

/// The date of an instant in UTC as the short month and two-digit day in capitals: "JAN 17".
QString expiryLabel(double ms);
/// The strike closest to the spot (the earlier row on a tie); none without a spot, with a spot of
/// zero or without rows.
std::optional<double> atmStrike(const core::OmonReport& report);
/// SPOT, EXPIRY, ATM IV, ±MOVE (STRADDLE), RISK-FREE.
QList<StripCell> omonStrip(const core::OmonReport& report);
/// The chips of the first ten expiries, keyed by their instants in epoch milliseconds.
QList<ChipItem> expiryChips(const core::OmonReport& report);
/// "+N more" for the expiries after the tenth, "" when there are none.
QString moreExpiries(const core::OmonReport& report);
/// The chain's columns: calls (OI, IV, Δ, BID, ASK), the strike, puts mirrored.
QList<Column> chainColumns();
/// The chain's rows in the order received, the at-the-money rows highlighted.
QList<TableRow> chainRows(const core::OmonReport& report);

/// OMON: one expiry of a symbol's option chain: a strip, the expiry chips, the chain table with
/// the at-the-money strike highlighted, and a hint. The last chain stays on screen while another
/// expiry or symbol loads; only the newest answer is applied.
class OptionsMonitor final : public QWidget
{
    Q_OBJECT
public:
    explicit OptionsMonitor(const QString& symbol, QWidget* parent = nullptr);

    /// Another underlying, opened at its nearest expiry.
    void setSymbol(const QString& symbol);
    /// Asks for the expiry at `expiryMs` (epoch milliseconds), as a chip click does.
    void chooseExpiry(double expiryMs);
    friend struct TestAccess;

    PanelFrame* frame() const { return m_frame; }
    Strip* strip() const { return m_strip; }
    Chips* chips() const { return m_chips; }
    DataTable* chain() const { return m_chain; }
    Hint* hint() const { return m_hint; }

private:
    void load();
    void render(const core::OmonReport& report);

    QString m_symbol;
    std::optional<qint64> m_expirySecs;
    PanelFrame* m_frame;
    Strip* m_strip;
    Chips* m_chips;
    DataTable* m_chain;
    Hint* m_hint;
};

} // namespace verdanix::ui
