#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Spans.h"
#include "components/panel/Strip.h"
#include "lib/reports.h"

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace verdanix::ui {

class Chips;
class Hint;
class PanelFrame;

/// A sortable numeric column of the screen: the row's key and its header.
struct EqsColumn
{
    QString key;
    QString header;
};
/// The numeric columns in display order.
const QList<EqsColumn>& eqsCols();
/// The class filters.
inline const QStringList EQS_CLASSES { QStringLiteral("ALL"), QStringLiteral("EQUITY"),
    QStringLiteral("CRYPTO"), QStringLiteral("FX") };

/// The value of a numeric column (`key` of eqsCols()) in a row.
std::optional<double> eqsValue(const core::EqsRow& row, const QString& key);

/// What the user has chosen: the class, the three criterion texts and the sort.
struct ScreenState
{
    QString assetClass = QStringLiteral("ALL");
    QString minRet1m; ///< "1M% ≥"
    QString maxVol; ///< "VOL ≤"
    QString minMargin; ///< "MGN ≥"
    QString sortKey = QStringLiteral("vol_1y_pct"); ///< "symbol" or a key of eqsCols()
    bool ascending = false;
    bool operator==(const ScreenState&) const = default;
};

/// A header click: the current key reverses its direction; another key becomes the key,
/// ascending for "symbol" and descending for a number.
ScreenState clickSort(ScreenState state, const QString& key);
/// " ▲" or " ▼" on the current key's header, "" on the others.
QString sortIndicator(const ScreenState& state, const QString& key);

/// The rows that pass the class and the criteria (a criterion whose text is not a number applies
/// nothing), sorted stably: symbols by `collator`, numbers with the rows lacking one last
/// whatever the direction.
QList<core::EqsRow> screenRows(
    const QList<core::EqsRow>& rows, const ScreenState& state, const QCollator& collator);

/// "+" above zero, 2 decimals, "%"; "—" for none.
QString eqsPct(std::optional<double> value);
/// 2 decimals and "%" without a sign (a level); "—" for none.
QString eqsLvl(std::optional<double> value);
/// The price as every price cell has it (4 fixed decimals below 100, else 2), grouped in
/// `locale`.
QString eqsPx(double value, const QLocale& locale = QLocale());

QList<StripCell> eqsStrip(const core::EqsReport& report);
/// SYMBOL, CLASS and the numeric columns, the sort's header marked.
QList<Column> eqsColumns(const ScreenState& state);
QList<TableRow> eqsTableRows(const QList<core::EqsRow>& rows, const QLocale& locale = QLocale());
/// The entitlement and fundamentals notes when they apply, then how the screen works.
Spans eqsHint(const core::EqsReport& report);

/// EQS: the universe screened on returns, volatility, drawdown and fundamentals; the classes,
/// the criteria and the sort work locally on the one report read when the view is created.
class ScreenerPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenerPanel(QWidget* parent = nullptr);

    const ScreenState& state() const { return m_state; }
    /// The rows shown, in order.
    const QList<core::EqsRow>& shown() const { return m_shown; }

    PanelFrame* frame() const { return m_frame; }
    Strip* strip() const { return m_strip; }
    Chips* chips() const { return m_chips; }
    friend struct TestAccess;
    DataTable* table() const { return m_table; }
    Hint* hint() const { return m_hint; }
    /// The line shown instead of the table while the universe is empty.
    Hint* emptyLine() const { return m_empty; }

private:
    void setState(const ScreenState& state);
    void refresh();

    core::EqsReport m_report;
    ScreenState m_state;
    QList<core::EqsRow> m_shown;
    QCollator m_collator;
    PanelFrame* m_frame;
    Strip* m_strip;
    Chips* m_chips;
    QLineEdit* m_minRet;
    QLineEdit* m_maxVol;
    QLineEdit* m_minMargin;
    DataTable* m_table;
    Hint* m_hint;
    Hint* m_empty;
};

} // namespace verdanix::ui
