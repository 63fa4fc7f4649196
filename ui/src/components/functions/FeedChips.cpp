/*
 * Shows a list of feed codes as wrapping chips, each with a button to revoke it. setCodes replaces
 * all chips, measures the names once and creates the buttons; the rows are then worked out by
 * place, which serves both to answer the layout's size questions and to set the real positions.
 * Painting and the rect accessors read the boxes that the last applied run of place stored.
 * Pressing a cross only emits the signal: the chip stays until the owner calls setCodes again.
 */
#include "components/functions/FeedChips.h"

#include "components/functions/AdminPanel.h"
#include "components/functions/ViewParts.h"
#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace verdanix::ui {

namespace {

// Inside a chip: the name, then the cross, which sits closer to the chip's edge than the name.
constexpr QMargins CHIP_PAD { 6, 2, 4, 2 };
constexpr int NAME_GAP_PX = 6;
// Between chips, across and down.
constexpr int CHIP_GAP_PX = 6;

} // namespace

// The font is kept because names are measured in setCodes and drawn in paintEvent; both must use
// the same one, or a name would not fit the space reserved for it.
FeedChips::FeedChips(QWidget* parent)
    : QWidget(parent)
    , m_font(theme::font(style::HINT.px, style::HINT.weight, style::HINT.letterSpacingPx))
{
    setObjectName(QStringLiteral("feeds"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FeedChips::setCodes(const QStringList& codes)
{
    // Deletion waits for the event loop, so the old crosses are hidden at once; otherwise they
    // would show among the new ones until then.
    for (Chip& chip : m_chips) {
        chip.cross->hide();
        chip.cross->deleteLater();
    }
    m_chips.clear();
    const QFontMetrics metrics(m_font);
    for (const QString& code : codes) {
        Chip chip;
        chip.name = feedLabel(code);
        // As a label of this font measures its one line.
        chip.nameSize
            = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, chip.name).size();
        chip.cross = glyphButton(QStringLiteral("✕"), QStringLiteral("revoke ") + code, this);
        applyFont(chip.cross, style::HINT);
        // The code is captured by value, so the signal carries the right one even after the list
        // passed in is gone.
        connect(chip.cross, &QPushButton::clicked, this, [this, code] { emit revoked(code); });
        // Shown now, not from the event loop: the section measures only what is shown.
        chip.cross->show();
        m_chips.append(chip);
    }
    // Tells the parent layout that the preferred size may have changed. The chips are still placed
    // directly below, because no resize event comes if the widget keeps its size.
    updateGeometry();
    place(width(), true);
    update();
}

QStringList FeedChips::names() const
{
    QStringList out;
    for (const Chip& chip : m_chips)
        out << chip.name;
    return out;
}

QList<QPushButton*> FeedChips::crosses() const
{
    QList<QPushButton*> out;
    for (const Chip& chip : m_chips)
        out << chip.cross;
    return out;
}

// An index out of range yields a default chip and so a null rectangle.
QRect FeedChips::chipRect(int index) const { return m_chips.value(index).box; }

QRect FeedChips::nameRect(int index) const
{
    if (index < 0 || index >= m_chips.size())
        return {};
    const Chip& chip = m_chips[index];
    const QRect inner = chip.box.marginsRemoved(CHIP_PAD);
    return QRect(inner.left(), inner.top() + (inner.height() - chip.nameSize.height()) / 2,
        chip.nameSize.width(), chip.nameSize.height());
}

// A name 40 by 14 with a cross 10 by 12 gives 6 + 40 + 6 + 10 + 4 = 66 across and 2 + 14 + 2 = 18
// down.
QSize FeedChips::chipSize(const Chip& chip) const
{
    const QSize cross = chip.cross->sizeHint();
    return { CHIP_PAD.left() + chip.nameSize.width() + NAME_GAP_PX + cross.width()
            + CHIP_PAD.right(),
        CHIP_PAD.top() + std::max(chip.nameSize.height(), cross.height()) + CHIP_PAD.bottom() };
}

int FeedChips::measure(int width) const
{
    // The cast holds because place changes no chip when apply is false; keep it so, as the const
    // size functions depend on it.
    return const_cast<FeedChips*>(this)->place(width, false);
}

int FeedChips::place(int width, bool apply)
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (Chip& chip : m_chips) {
        const QSize size = chipSize(chip);
        // The first chip of a row is placed even if it is wider than the row, which avoids an
        // empty row above it. Two chips of 66 by 18 in a width of 130: the second would end at 72
        // + 66 = 138, so it moves to y = 24 and the height is 42.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + CHIP_GAP_PX;
            rowHeight = 0;
        }
        if (apply) {
            chip.box = QRect(QPoint(x, y), size);
            const QSize cross = chip.cross->sizeHint();
            const QRect inner = chip.box.marginsRemoved(CHIP_PAD);
            // QRect::right() is the last pixel inside, hence the + 1 to set the cross flush with
            // the padding.
            chip.cross->setGeometry(inner.right() + 1 - cross.width(),
                inner.top() + (inner.height() - cross.height()) / 2, cross.width(), cross.height());
        }
        x += size.width() + CHIP_GAP_PX;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

int FeedChips::heightForWidth(int width) const { return measure(width); }

// The width of all chips on one row, gaps included, which is just enough for place not to wrap.
QSize FeedChips::sizeHint() const
{
    int w = 0;
    for (const Chip& chip : m_chips)
        w += chipSize(chip).width() + (w > 0 ? CHIP_GAP_PX : 0);
    return { w, measure(w) };
}

QSize FeedChips::minimumSizeHint() const
{
    // The chips wrap onto rows: the flow fits any width it is given.
    return { 0, measure(width() > 0 ? width() : sizeHint().width()) };
}

void FeedChips::resizeEvent(QResizeEvent*) { place(width(), true); }

void FeedChips::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    for (int i = 0; i < m_chips.size(); ++i) {
        const QRect box = m_chips[i].box;
        p.fillRect(box, theme::ROW);
        p.setPen(theme::BORDER);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
        // shrunk to stay within the chip.
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(theme::AMBER);
        p.drawText(nameRect(i), Qt::AlignLeft | Qt::AlignVCenter, m_chips[i].name);
    }
}

} // namespace verdanix::ui
