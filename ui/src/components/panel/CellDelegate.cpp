/*
 * Paints and measures the cells of a DataTable. Painting goes from the background over the rules
 * to the text, each layer on top of the one before. The size hint uses the same font choice and
 * padding as the painting, so the two must change together. Style, columns, hovered row and key
 * row are read from the table at each call; the delegate itself keeps only its pointer to the
 * table.
 */
#include "components/panel/CellDelegate.h"

#include "components/panel/DataTable.h"
#include "components/panel/TextFit.h"
#include "lib/bidi.h"
#include "theme.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace verdanix::ui {

namespace {

// Adds the fractional widths and rounds up once: three spans of 10.4 px need 32 px, where rounding
// each would give 33.
int spansWidth(const Spans& spans, const QFont& base)
{
    qreal w = 0;
    for (const Span& s : spans)
        w += QFontMetricsF(spanFont(s, base)).horizontalAdvance(s.text);
    return int(std::ceil(w));
}

/// Paints every cell itself, so padding, rules and colours are exactly the table's whatever the
/// style sheet says about item views.
class CellDelegate final : public QStyledItemDelegate
{
public:
    CellDelegate(DataTable* table)
        : QStyledItemDelegate(table)
        , m_table(table)
    { }

    void paint(
        QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TableStyle& st = m_table->tableStyle();
        const TableModel* model = m_table->tableModel();
        const QRect r = option.rect;
        p->save();
        QColor bg = theme::PANEL;
        // A background set by the model wins over the highlight, which only clickable rows get,
        // under the mouse or at the keyboard row.
        if (const QVariant v = index.data(Qt::BackgroundRole); v.isValid())
            bg = v.value<QColor>();
        else if (m_table->rowsClickable()
            && (index.row() == m_table->hoveredRow() || index.row() == m_table->keyRow()))
            bg = theme::ROW;
        p->fillRect(r, bg);
        // The bottom pixel row belongs to this rule; the text area, the size hint and the cell
        // widgets each leave 1 px for it.
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme::ROW);
        if (index.data(RuleAboveRole).toBool())
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), theme::BORDER);
        if (model->columns().value(index.column()).framed) {
            p->fillRect(QRect(r.left(), r.top(), 1, r.height()), theme::BORDER);
            p->fillRect(QRect(r.right(), r.top(), 1, r.height()), theme::BORDER);
        }
        QRect text = r.adjusted(st.padH, st.padV, -st.padH, -st.padV - 1);
        const QFont font = fontOf(index);
        // In a row that does not span, the table may decide that a cell this narrow shows no text.
        // Background and rules are already drawn by then, and the early return still has to undo
        // the save.
        if (!model->isSpanning(index.row())
            && !m_table->showsCut(model->columns().value(index.column()), font, text)) {
            p->restore();
            return;
        }
        const auto align
            = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter;
        const Spans spans = index.data(SpansRole).value<Spans>();
        if (spans.isEmpty()) {
            p->setFont(font);
            p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
            // Elided first and isolated afterwards, so the cut cannot remove what the isolation
            // adds.
            p->drawText(text, int(align),
                core::isolated(QFontMetrics(font).elidedText(
                    index.data().toString(), Qt::ElideRight, text.width())));
        } else {
            const QColor plain = index.data(Qt::ForegroundRole).value<QColor>();
            int x = text.left();
            const int needs = spansWidth(spans, font);
            // Right alignment applies only when the spans fit; otherwise they start at the left
            // and are elided. QRect::right() is the last pixel inside, hence the + 1: left 10,
            // width 100 and needs 40 give x = 70, ending at 110.
            if (align & Qt::AlignRight && needs <= text.width())
                x = text.right() + 1 - needs;
            for (const Span& s : elidedSpans(spans, font, text.width())) {
                const QFont f = spanFont(s, font);
                const QFontMetrics fm(f);
                p->setFont(f);
                p->setPen(toneColor(s.tone, plain));
                // The rectangle is 1 px wider than the text, but x advances by the text's width
                // alone, so no gap opens between spans.
                p->drawText(QRect(x, text.top(), fm.horizontalAdvance(s.text) + 1, text.height()),
                    int(Qt::AlignLeft | Qt::AlignVCenter), core::isolated(s.text));
                x += fm.horizontalAdvance(s.text);
            }
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const TableStyle& st = m_table->tableStyle();
        const QFont font = fontOf(index);
        const Spans spans = index.data(SpansRole).value<Spans>();
        const int w
            = spans.isEmpty() ? textWidth(font, index.data().toString()) : spansWidth(spans, font);
        // With padH 8 a 40 px text asks for 56 px; the height's extra 1 is the bottom rule.
        return { w + 2 * st.padH, QFontMetrics(font).height() + 2 * st.padV + 1 };
    }

    /// A cell widget takes the whole cell; it brings its own padding.
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
    }

private:
    // Shared by paint and sizeHint, so a cell is measured in the font it is drawn in.
    QFont fontOf(const QModelIndex& index) const
    {
        const TableModel* model = m_table->tableModel();
        return cellFont(m_table->tableStyle(), model->columns().value(index.column()),
            model->isSpanning(index.row()));
    }

    DataTable* m_table;
};

} // namespace

QStyledItemDelegate* cellDelegate(DataTable* table) { return new CellDelegate(table); }

} // namespace verdanix::ui
