/*
 * Builds a checkable button per range and finds it again by the range text. Control passes through
 * the owner: a click emits rangeClicked(), and the checked chip moves when the owner answers with
 * setActive().
 */
#include "components/RangeChips.h"

#include "components/KeepFont.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace verdanix::ui {

RangeChips::RangeChips(const QStringList& ranges, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const QString& range : ranges) {
        auto* chip = new QPushButton(range, this);
        theme::setRole(chip, "range-chip");
        keepFont(chip, 9, QFont::Normal, 1);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        // A click must not toggle the look by itself: the owner sets the active chip.
        connect(chip, &QPushButton::clicked, this, [this, chip, range] {
            // Qt has toggled the chip before this runs, so the mark is set back: with A active, a
            // click on B unchecks B again and a click on A keeps A checked.
            chip->setChecked(range == m_active);
            emit rangeClicked(range);
        });
        row->addWidget(chip);
        m_chips.insert(range, chip);
    }
}

// A range without a chip leaves all of them unchecked.
void RangeChips::setActive(const QString& range)
{
    m_active = range;
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(it.key() == range);
}

void RangeChips::setDisabledRange(const QString& range, const QString& tooltip)
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // Each call sets every chip, so a range disabled earlier is enabled again.
        const bool off = it.key() == range;
        it.value()->setEnabled(!off);
        it.value()->setToolTip(off ? tooltip : QString());
        it.value()->setCursor(off ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
    }
}

} // namespace verdanix::ui
