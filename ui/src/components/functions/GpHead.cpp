/*
 * Builds the strip above a price chart: the plan's label on the left, then one wrapping flow with
 * the chart type and price scale menus and the range chips. A choice in a menu or on a range chip
 * goes out as a signal, while the label and the menu chips' text change only through setRange()
 * and setPrefs(). The constructor calls both once, so the strip shows something before its owner
 * sends the real preferences.
 */
#include "components/functions/GpHead.h"

#include "components/panel/Chips.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/ViewStyle.h"
#include "lib/rangeplan.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace verdanix::ui {

namespace {

/// A head chip that opens a menu of `items`, the current one checked.
template <class T>
Chip* menuChip(QWidget* parent, const QList<T>& items, QString (*label)(T),
    const std::function<void(T)>& chosen)
{
    // The text stays empty here; showChoice() fills it in once the current value is known.
    auto* chip = new Chip(QString(), parent);
    // It opens a menu; it never stays pressed.
    chip->setCheckable(false);
    auto* menu = new QMenu(chip);
    for (T item : items) {
        QAction* action = menu->addAction(label(item));
        action->setCheckable(true);
        // The enum value is kept as an int so that showChoice() can find the action of the current
        // value.
        action->setData(int(item));
        // Both captures are copies: the loop variable and the caller's function object are gone by
        // the time an item is picked.
        QObject::connect(action, &QAction::triggered, chip, [chosen, item] { chosen(item); });
    }
    // The menu's top left corner goes to the chip's bottom left, so it drops down from the chip.
    QObject::connect(chip, &QPushButton::clicked, chip,
        [chip, menu] { menu->popup(chip->mapToGlobal(QPoint(0, chip->height()))); });
    return chip;
}

// Works only on a chip made by menuChip(), because it finds the menu as the chip's child and uses
// it without a null check.
template <class T> void showChoice(Chip* chip, T current, QString (*label)(T))
{
    chip->setText(label(current) + QStringLiteral(" ▾"));
    const QList<QAction*> actions = chip->findChild<QMenu*>()->actions();
    for (QAction* a : actions)
        a->setChecked(a->data().toInt() == int(current));
}

} // namespace

GpHead::GpHead(const QString& symbol, const QString& range, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_label(theme::plainLabel(QString()))
    , m_type(menuChip<core::ChartType>(this, core::chartTypes(), core::chartTypeLabel,
          [this](core::ChartType t) { emit typeClicked(t); }))
    , m_scale(menuChip<core::PriceScaleKind>(this, core::priceScales(), core::priceScaleLabel,
          [this](core::PriceScaleKind s) { emit scaleClicked(s); }))
    , m_chips(new Chips(core::GP_RANGES))
{
    fillBackground(this, theme::HEAD);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(style::HEAD_ROW);
    column->addLayout(row);
    column->addWidget(rule(theme::BORDER, this));
    theme::setRole(m_label, "muted");
    applyFont(m_label, style::LABEL);
    row->addWidget(m_label);
    row->addStretch(1);
    m_type->setToolTip(QStringLiteral("chart type"));
    m_scale->setToolTip(QStringLiteral("price scale"));
    // The chart's controls and the range chips wrap as one flow, so a narrow panel stacks them
    // under each other instead of scrolling sideways.
    auto* controls = new QWidget(this);
    m_controls = new FlowLayout(controls, 6, 4);
    m_controls->setContentsMargins(style::FLUSH);
    m_controls->setCenteredRows(true);
    m_controls->addWidget(m_type);
    m_controls->addWidget(m_scale);
    m_controls->addWidget(m_chips);
    row->addWidget(controls);
    setPrefs({});
    if (core::isDailyOnly(symbol))
        m_chips->setDisabledKey(
            QStringLiteral("1D"), QStringLiteral("daily series — 1D has no bars; showing 1M"));
    connect(m_chips, &Chips::clicked, this, &GpHead::rangeClicked);
    setRange(range);
}

void GpHead::addControl(QWidget* control)
{
    // Ahead of the type chip: the flow keeps the order items were added in.
    QList<QLayoutItem*> items;
    // Taking an item out does not delete it or its widget, so the same items can go back in after
    // the new control.
    while (QLayoutItem* item = m_controls->takeAt(0))
        items.append(item);
    m_controls->addWidget(control);
    for (QLayoutItem* item : items)
        m_controls->addItem(item);
}

void GpHead::setRange(const QString& range)
{
    // The label and the active chip both use the resolved range, so they agree when the requested
    // one is replaced.
    const QString resolved = core::resolveRange(m_symbol, range);
    m_label->setText(core::gpPlan(m_symbol, resolved).label);
    m_chips->setActive(resolved);
}

void GpHead::setPrefs(const core::ChartPrefs& prefs)
{
    showChoice(m_type, prefs.type, core::chartTypeLabel);
    showChoice(m_scale, prefs.scale, core::priceScaleLabel);
}

} // namespace verdanix::ui
