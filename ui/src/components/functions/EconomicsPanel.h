#pragma once

#include "components/panel/DataTable.h"
#include "lib/refdata.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace verdanix::ui {

class Hint;
class PanelFrame;

/// The monitor's categories, in the order it shows them.
inline const QStringList ECO_CATEGORIES { QStringLiteral("GROWTH"), QStringLiteral("INFLATION"),
    QStringLiteral("LABOR"), QStringLiteral("RATES"), QStringLiteral("CONSUMER & HOUSING") };

/// A change figure and the number whose sign colours it (none: uncoloured).
struct EcoChange
{
    QString text;
    std::optional<double> sign;
    bool operator==(const EcoChange&) const = default;
};

/// The latest print by kind and unit: rates and growth "4.20%", counts "159,400 K", millions of
/// dollars "$718.0B", thousands "1,350K", anything else "103.20".
QString ecoLatest(const core::EcoRow& row);
/// The change over the series' own period: percent for an index, points for a rate, the signed
/// whole move (typographic minus) for a count, points with one decimal for a growth rate.
EcoChange ecoDelta(const core::EcoRow& row);
/// The change over a year: percent for an index or a count, points for a rate, "—" otherwise.
EcoChange ecoYoy(const core::EcoRow& row);
/// The date of the latest print, a calendar day (no time zone can shift it): month and two-digit
/// year for monthly and quarterly series ("Jun 25"), else day and month ("Jun 30"), in `locale`.
QString ecoAsOf(const QString& isoDate, const QString& freq, const QLocale& locale = QLocale());

/// The table: each known category that has rows, its caption, then its rows in the service's
/// order.
QList<TableRow> ecoRows(const core::EcoReport& report, const QLocale& locale = QLocale());

/// ECO: the macro monitor, headline indicators grouped by theme with their latest print, period
/// and yearly changes. Reads once, when it is created.
class EconomicsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit EconomicsPanel(QWidget* parent = nullptr);

    PanelFrame* frame() const { return m_frame; }
    Hint* hint() const { return m_hint; }
    DataTable* table() const { return m_table; }

private:
    Hint* m_hint;
    PanelFrame* m_frame;
    DataTable* m_table;
};

} // namespace verdanix::ui
