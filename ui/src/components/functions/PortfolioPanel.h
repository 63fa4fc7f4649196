#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/Latest.h"
#include "lib/reports.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace verdanix::ui {

class Hint;
class PanelFrame;

/// What SET sends.
struct PositionInput
{
    QString symbol;
    double qty = 0;
    double avgCost = 0;
    bool operator==(const PositionInput&) const = default;
};

/// The form's texts as SET reads them: the symbol trimmed and upper-cased, the numbers parsed (an
/// empty field is 0). None unless there is a symbol and both numbers are finite and above zero.
std::optional<PositionInput> parsePosition(
    const QString& symbol, const QString& qty, const QString& avgCost);

/// A quantity: 4 decimals when it has a fractional part, else none (0.5 → "0.5000", 3 → "3").
QString qtyText(double qty);

/// MKT VALUE, COST, UNREALIZED (with its percentage when there is one), PORT VOL (ANN.).
QList<StripCell> portStrip(const core::PortfolioReport& report);
/// One row per holding; the last column is left for the close-out button.
QList<TableRow> portRows(const core::PortfolioReport& report);

/// PORT: the book marked to market, with a form that sets (upserts) a position and a close-out
/// button per row. Every successful write reads the book again; only the newest read is shown.
class PortfolioPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit PortfolioPanel(QWidget* parent = nullptr);

    const std::optional<core::PortfolioReport>& report() const { return m_report; }
    const QString& error() const { return m_error; }

    PanelFrame* frame() const { return m_frame; }
    Strip* strip() const { return m_strip; }
    DataTable* table() const { return m_table; }
    QLineEdit* symbolField() const { return m_symbol; }
    QLineEdit* qtyField() const { return m_qty; }
    QLineEdit* costField() const { return m_cost; }
    friend struct TestAccess;
    QLabel* errorLine() const { return m_errorLine; }
    Hint* hint() const { return m_hint; }
    /// The close-out button of a shown holding, or null.
    QPushButton* closeButton(const QString& symbol) const;

    /// SET, as the button does.
    void submit();
    /// ✕ on the holding's row.
    void closeOut(const QString& symbol);

private:
    void read();
    void apply(const core::PortfolioReport& report);
    void setError(const QString& text);

    std::optional<core::PortfolioReport> m_report;
    QString m_error;
    core::Latest m_read;
    PanelFrame* m_frame;
    QWidget* m_body;
    Strip* m_strip;
    DataTable* m_table;
    QLineEdit* m_symbol;
    QLineEdit* m_qty;
    QLineEdit* m_cost;
    QPushButton* m_set;
    QLabel* m_errorLine;
    Hint* m_hint;
};

} // namespace verdanix::ui
