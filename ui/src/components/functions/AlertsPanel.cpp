/*
 * Lets the user set price alerts and shows the rules the server keeps. arm(), remove() and rearm()
 * send requests and, on success, call reload(), which fetches the list through the panel frame and
 * hands it to render(); no answer to a request edits the table directly. Firings reach the panel
 * through GatewayState: a batcher gathers them and FiringWatch decides whether a reload is due.
 * The free functions turn form text into a checked request and rules into display text.
 */
#include "components/functions/AlertsPanel.h"

#include "components/functions/ViewParts.h"
#include "components/panel/Chips.h"
#include "components/panel/DataTable.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/TextFit.h"
#include "components/panel/ViewStyle.h"
#include "dock/ChangeBatcher.h"
#include "lib/api.h"
#include "lib/format.h"
#include "lib/notify.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {

// The hint sits right under the form it explains; a rule's cell lines up with the table's text.
constexpr QMargins FORM_HINT { 8, 2, 8, 8 };
constexpr QMargins RULE_CELL { 10, 0, 10, 0 };

} // namespace

// Reads a typed price: "$1,234.50" becomes "1234.50" and then 1234.5. Blank text gives 0, and text
// that is no number gives nothing; armRequest() refuses both.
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
    // A dot needs a digit on at least one side: "5." and ".5" pass, "." does not. A sign passes
    // too, so -5 is read here and refused later for its value.
    if (!decimal.match(rest).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale keeps the dot as decimal point whatever the system's language. "1e999" matches
    // the pattern but does not fit a double, so it comes out infinite and armRequest() turns it
    // down.
    const double value = QLocale::c().toDouble(rest, &ok);
    // An exponent beyond the double range still reads as a number: an infinite one.
    if (!ok)
        return rest.startsWith(QLatin1Char('-')) ? -INFINITY : INFINITY;
    return value;
}

// Returns either a request ready to send or the message to show. " spy ", "above" and "$500" give
// SPY, above and 500. The operator is passed on unchecked.
std::variant<ArmRequest, QString> armRequest(
    const QString& symbolField, const QString& op, const QString& thresholdField)
{
    const QString symbol = symbolField.trimmed().toUpper();
    const std::optional<double> threshold = parseThreshold(thresholdField);
    // `!threshold` has to stand before the tests that read its value. Infinity is above zero, so
    // it needs the isfinite() test of its own.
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

// The input is milliseconds since 1970 in UTC, shown in the local zone. No time and 0 both give an
// empty string, so 0 does not show as a time in 1970.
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

// Takes the firing at the front at the start as already seen, so only a later one counts as new.
// After an empty start the first firing to come is new.
FiringWatch::FiringWatch(const QList<core::AlertFireItem>& alerts)
{
    if (!alerts.isEmpty())
        m_front = alerts.first();
}

// Tells whether the front of the list has changed since the last look, and remembers it: a second
// call with the same list gives false. Only the first item is compared, so three firings between
// two calls give one true. An empty list leaves what was remembered as it is.
bool FiringWatch::takeNew(const QList<core::AlertFireItem>& alerts)
{
    if (alerts.isEmpty())
        return false;
    if (m_front && *m_front == alerts.first())
        return false;
    m_front = alerts.first();
    return true;
}

namespace {
// Column numbers, in the order of alertColumns() and of the cells in alertRow(); all three have to
// change together.
enum Col { SymbolCol, ConditionCol, StatusCol, ActionsCol };
constexpr int THRESHOLD_PX = 90;

QList<Column> alertColumns()
{
    QList<Column> columns {
        symbolColumn(QStringLiteral("SYMBOL")),
        Column(QStringLiteral("CONDITION"), Qt::AlignRight),
        Column(QStringLiteral("STATUS")),
        Column(QString(), Qt::AlignRight),
    };
    // Every heading reads from the left, also over the right-aligned levels.
    columns[ConditionCol].headerAlign = Qt::AlignLeft;
    columns[StatusCol].stretch = true;
    // A fired rule's status carries its price and time: it shows whole.
    columns[StatusCol].elides = false;
    return columns;
}

TableRow alertRow(const core::AlertRule& rule)
{
    // A fired rule reads as a figure; an armed one as a letter-spaced label.
    const Span status = rule.triggered()
        ? Span { alertStatusText(rule), Tone::Pos, 11, false }
        : Span { alertStatusText(rule), Tone::Amber, 11, false, 1 };
    return TableRow(
        { Cell(rule.symbol), Cell(conditionText(rule)), Cell(Spans { status }), Cell() });
}
} // namespace

// `state` is kept by reference and must outlive the panel. m_firings starts from the firings
// already in it; the rules themselves are read by the reload() at the end.
AlertsPanel::AlertsPanel(const core::GatewayState& state, const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_firings(state.alerts())
    , m_symbol(new QLineEdit(symbol))
    , m_ops(new Chips)
    , m_threshold(new QLineEdit)
    , m_arm(new QPushButton(QStringLiteral("ARM")))
    , m_error(theme::plainLabel(QString()))
    , m_frame(new PanelFrame(QString(), Reread::KeepContent))
    , m_table(new DataTable(TableStyle { .maxWidthPx = 560, .fill = true }))
{
    setObjectName(QStringLiteral("AlertsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::BODY);
    column->setSpacing(0);

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("form"));
    auto* flow = new FlowLayout(form, 6, 6);
    flow->setCenteredRows(true);
    flow->setContentsMargins(style::FOOT_HINT);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    m_symbol->setAccessibleName(QStringLiteral("alert symbol"));
    theme::setRole(m_symbol, "wl-input");
    applyFont(m_symbol, style::VALUE);
    theme::setUpperCase(m_symbol);
    theme::setPlaceholder(m_symbol, QStringLiteral("symbol"));
    m_symbol->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_symbol->setFixedWidth(120);
    flow->addWidget(m_symbol);
    m_ops->setObjectName(QStringLiteral("op"));
    m_ops->setItems({ { QStringLiteral("above"), QStringLiteral("ABOVE ≥"), std::nullopt },
        { QStringLiteral("below"), QStringLiteral("BELOW ≤"), std::nullopt } });
    m_ops->setActive(m_op);
    flow->addWidget(m_ops);
    m_threshold->setObjectName(QStringLiteral("threshold"));
    m_threshold->setAccessibleName(QStringLiteral("alert price"));
    theme::setRole(m_threshold, "wl-input");
    applyFont(m_threshold, style::VALUE);
    m_threshold->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    m_threshold->setFixedWidth(THRESHOLD_PX);
    flow->addWidget(m_threshold);
    m_arm->setObjectName(QStringLiteral("arm"));
    theme::setRole(m_arm, "arm");
    applyFont(m_arm, style::SPACED);
    m_arm->setCursor(Qt::PointingHandCursor);
    flow->addWidget(m_arm);
    column->addWidget(form);

    auto* hint
        = new Hint({ hintText(QStringLiteral(
                         "The alerts engine watches the live stream server-side — a hit fires "
                         "once (toast + native notification), then the rule shows here as "
                         "TRIGGERED until you re-arm ")),
                       hintBold(QStringLiteral("↻")), hintText(QStringLiteral(" or remove ")),
                       hintBold(QStringLiteral("✕")), hintText(QStringLiteral(" it. ")),
                       hintBold(QStringLiteral("SYM ALRT")),
                       hintText(QStringLiteral(" pre-fills the form.")) },
            this);
    hint->setContentsMargins(FORM_HINT);
    column->addWidget(hint);

    m_error->setParent(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    theme::setRole(m_error, "fn-error");
    m_error->hide();
    column->addWidget(m_error);

    m_table->setExportName(QStringLiteral("alerts"));
    m_table->setColumns(alertColumns());
    m_table->setEmptyText(QStringLiteral("no alerts — arm one above"));
    m_frame->setParent(this);
    m_frame->setContentMargins(0, 0, 0, 0);
    m_frame->setContent(m_table);
    column->addWidget(m_frame, 1);

    connect(m_ops, &Chips::clicked, this, &AlertsPanel::setOp);
    connect(m_symbol, &QLineEdit::returnPressed, this, &AlertsPanel::arm);
    connect(m_threshold, &QLineEdit::returnPressed, this, &AlertsPanel::arm);
    connect(m_arm, &QPushButton::clicked, this, &AlertsPanel::arm);
    connect(m_symbol, &QLineEdit::textChanged, this, &AlertsPanel::updatePlaceholder);
    // A quote for a symbol other than the one typed in the form is skipped. The text is trimmed
    // and upper-cased as in updatePlaceholder(), so both look at the same symbol.
    connect(&m_state, &core::GatewayState::quoteChanged, this, [this](const QString& symbol) {
        if (symbol == m_symbol->text().trimmed().toUpper())
            updatePlaceholder();
    });
    // A firing has turned a rule to triggered on the server; a burst of them reloads once.
    auto* reloads = new dock::ChangeBatcher(this);
    reloads->setObjectName(QStringLiteral("alerts-reload"));
    connect(reloads, &dock::ChangeBatcher::fired, this, [this] {
        // A change signal alone is no reason to read again: the front firing has to differ from
        // the last one seen.
        if (m_firings.takeNew(m_state.alerts()))
            reload();
    });
    connect(&m_state, &core::GatewayState::alertsChanged, reloads, &dock::ChangeBatcher::poke);
    // The symbol was set in the initialiser list, before textChanged was connected, so the first
    // placeholder needs a call of its own.
    updatePlaceholder();
    reload();
}

// Null when the row has no button cell, and also for an armed rule, as render() adds this button
// to triggered rules only.
QPushButton* AlertsPanel::rearmButton(int row) const
{
    const QWidget* cell = m_table->indexWidget(m_table->tableModel()->index(row, ActionsCol));
    return cell ? cell->findChild<QPushButton*>(QStringLiteral("rearm")) : nullptr;
}

QPushButton* AlertsPanel::removeButton(int row) const
{
    const QWidget* cell = m_table->indexWidget(m_table->tableModel()->index(row, ActionsCol));
    return cell ? cell->findChild<QPushButton*>(QStringLiteral("remove")) : nullptr;
}

// Arms the rule in the form. Input that does not pass and a refusal by the service end in the same
// error line, and the form is kept for another try.
void AlertsPanel::arm()
{
    setError(QString());
    const auto checked = armRequest(m_symbol->text(), m_op, m_threshold->text());
    if (const auto* error = std::get_if<QString>(&checked)) {
        setError(*error);
        return;
    }
    const ArmRequest& request = std::get<ArmRequest>(checked);
    // Arming is when the user is asked to allow desktop notifications; nothing waits for it.
    core::ensureNotifyPermission(this, [](bool) {});
    core::createAlert(this, request.symbol, request.op, request.threshold,
        [this](core::Result<QList<core::AlertRule>> answer) {
            if (!answer) {
                setError(answer.error().message);
                return;
            }
            // The symbol and the operator stay, so a second level for the same symbol needs just a
            // price.
            m_threshold->clear();
            reload();
        });
}

void AlertsPanel::reload()
{
    m_frame->load<QList<core::AlertRule>>(
        [](QObject* ctx, core::Callback<QList<core::AlertRule>> done) {
            core::fetchAlerts(ctx, std::move(done));
        },
        [this](const QList<core::AlertRule>& rules) { render(rules); });
}

// Rows and buttons are matched by position, so both loops have to keep the order of `rules`.
void AlertsPanel::render(const QList<core::AlertRule>& rules)
{
    m_rules = rules;
    QList<TableRow> rows;
    for (const core::AlertRule& rule : rules)
        rows.append(alertRow(rule));
    m_table->setRows(rows);
    for (qsizetype i = 0; i < rules.size(); ++i) {
        // Copied, because the click handlers below run after this call has returned, when `rules`
        // may be gone.
        const core::AlertRule rule = rules[i];
        auto* cell = new QWidget;
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(RULE_CELL);
        line->setSpacing(8);
        line->addStretch(1);
        if (rule.triggered()) {
            QPushButton* again = glyphButton(QStringLiteral("↻"), QStringLiteral("re-arm"), cell);
            again->setObjectName(QStringLiteral("rearm"));
            again->setAccessibleName(QStringLiteral("re-arm alert"));
            connect(again, &QPushButton::clicked, this, [this, rule] { rearm(rule); });
            line->addWidget(again);
        }
        QPushButton* drop = glyphButton(QStringLiteral("✕"), QStringLiteral("remove"), cell);
        drop->setObjectName(QStringLiteral("remove"));
        drop->setAccessibleName(QStringLiteral("remove alert"));
        connect(drop, &QPushButton::clicked, this, [this, id = rule.id] { remove(id); });
        line->addWidget(drop);
        m_table->setCellWidget(int(i), ActionsCol, cell);
    }
}

void AlertsPanel::remove(qint64 id)
{
    setError(QString());
    core::deleteAlert(this, id, [this](core::Result<QList<core::AlertRule>> answer) {
        if (!answer) {
            setError(answer.error().message);
            return;
        }
        reload();
    });
}

// Re-arms by deleting the triggered rule and creating a new one with the same symbol, operator and
// level. The second request goes out only after the first succeeds, so a failed delete does not
// leave two copies of the rule.
void AlertsPanel::rearm(const core::AlertRule& rule)
{
    setError(QString());
    // `rule` is copied into the lambda: the reference points into the click handler of a button
    // that a reload may remove before the answer comes.
    core::deleteAlert(this, rule.id, [this, rule](core::Result<QList<core::AlertRule>> deleted) {
        if (!deleted) {
            setError(deleted.error().message);
            return;
        }
        core::createAlert(this, rule.symbol, rule.op, rule.threshold,
            [this](core::Result<QList<core::AlertRule>> created) {
                if (!created) {
                    // The old row stays until the next reload.
                    setError(created.error().message);
                    return;
                }
                reload();
            });
    });
}

void AlertsPanel::setError(const QString& error)
{
    m_error->setText(QStringLiteral("✗ ") + error);
    m_error->setVisible(!error.isEmpty());
}

// arm() reads m_op, not the chips, so the two are set together here.
void AlertsPanel::setOp(const QString& op)
{
    m_op = op;
    m_ops->setActive(op);
}

// Runs when the symbol text changes and when its quote does. With no quote for the symbol the
// field falls back to "threshold". The width is worked out anew each time: a placeholder that
// needs 110 px gives 110, one that needs 70 gives 90.
void AlertsPanel::updatePlaceholder()
{
    const core::Quote* quote = m_state.quote(m_symbol->text().trimmed().toUpper());
    const QString placeholder
        = thresholdPlaceholder(quote ? std::optional<double>(quote->price) : std::nullopt);
    theme::setPlaceholder(m_threshold, placeholder);
    // The live price is read whole: the field widens past its width for a longer placeholder.
    m_threshold->setFixedWidth(std::max(THRESHOLD_PX, fieldWidthFor(m_threshold, placeholder)));
}

} // namespace verdanix::ui
