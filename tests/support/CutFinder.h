#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"

#include <QAbstractButton>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyleOptionFrame>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <cmath>

namespace verdanix::test {

namespace cut_detail {

/// Where a widget is, for a message: its class, its name and its text.
inline QString describe(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(w))
        text = field->placeholderText();
    QTextDocument doc;
    doc.setHtml(text);
    return QStringLiteral("%1#%2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
            doc.toPlainText().left(60));
}

/// The width a label's text takes on one line, or wrapped at `width` the width of its longest
/// line, with the height it takes; measured as the label lays its text out.
inline QSizeF labelText(const QLabel* label, int width)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) {
        const QFontMetricsF fm(label->font());
        if (!label->wordWrap())
            return { fm.horizontalAdvance(label->text()), fm.height() };
        return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, label->text()).size();
    }
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label->font());
    doc.setHtml(label->text());
    if (label->wordWrap())
        doc.setTextWidth(width);
    return { doc.idealWidth(), doc.size().height() };
}

} // namespace cut_detail

/// Collects what a user would read as cut in what the panel `host` shows: the panel scrolling
/// sideways; a widget reaching past the part of the panel that can be seen (or scrolled to inside
/// an area that scrolls sideways); a label whose text overruns its box; a button narrower than
/// its text; a strip cutting a cell's text; a placeholder with a figure that does not fit its
/// field; a table's figure or its title wider than its column; a table whose columns cannot be
/// scrolled to, or that scrolls though cutting its text to four characters and an ellipsis would
/// have fitted it, or that scrolls with a text column wider than half its view.
class CutFinder
{
public:
    explicit CutFinder(QScrollArea* host)
        : m_host(host)
    { }

    QStringList faults()
    {
        if (m_host->horizontalScrollBar()->isVisible())
            m_faults << QStringLiteral("the panel scrolls sideways: its content is %1 px wide")
                            .arg(m_host->widget()->width());
        const QList<QWidget*> all = m_host->widget()->findChildren<QWidget*>();
        QList<const QWidget*> overreaching;
        for (QWidget* w : all) {
            if (!w->isVisibleTo(m_host) || insideTable(w))
                continue;
            if (auto* table = qobject_cast<ui::DataTable*>(w))
                checkTable(table);
            if (auto* strip = qobject_cast<ui::Strip*>(w))
                checkStrip(strip);
            if (overreaches(w))
                overreaching << w;
            if (auto* label = qobject_cast<QLabel*>(w))
                checkLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                checkButton(button);
            else if (auto* field = qobject_cast<QLineEdit*>(w))
                checkField(field);
        }
        // The innermost widget that reaches too far names the fault; its containers follow it.
        for (const QWidget* w : std::as_const(overreaching)) {
            const bool holdsOne = std::any_of(overreaching.begin(), overreaching.end(),
                [w](const QWidget* other) { return other != w && w->isAncestorOf(other); });
            if (!holdsOne)
                m_faults << m_reach.value(w);
        }
        return m_faults;
    }

private:
    /// Cells, headers and scroll bars of a table are the table's to show; its own check covers
    /// them.
    static bool insideTable(const QWidget* w)
    {
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(p))
                return true;
        return false;
    }

    /// The horizontal span of `w` that can be seen: cut by every ancestor up to the panel, or up
    /// to an area inside that scrolls sideways (what lies beyond its edge can be scrolled to; the
    /// area itself is checked against the panel as a widget of its own).
    std::pair<int, int> window(const QWidget* w) const
    {
        int left = INT_MIN;
        int right = INT_MAX;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            if (area && area != m_host && area->viewport() == p
                && area->horizontalScrollBar()->isVisible())
                break;
            const QPoint origin = p->mapTo(m_host, QPoint(0, 0));
            left = std::max(left, origin.x());
            right = std::min(right, origin.x() + p->width());
            if (p == m_host->viewport())
                break;
        }
        return { left, right };
    }

    bool overreaches(const QWidget* w)
    {
        const auto [left, right] = window(w);
        const int x = w->mapTo(m_host, QPoint(0, 0)).x();
        if (x >= left && x + w->width() <= right)
            return false;
        m_reach[w] = QStringLiteral("%1 spans %2..%3 px, where %4..%5 px can be seen")
                         .arg(cut_detail::describe(w))
                         .arg(x)
                         .arg(x + w->width())
                         .arg(left)
                         .arg(right);
        return true;
    }

    void checkLabel(const QLabel* label)
    {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        const QRect box = label->contentsRect().adjusted(
            label->margin(), label->margin(), -label->margin(), -label->margin());
        const QSizeF text = cut_detail::labelText(label, box.width());
        // Half a pixel: the text layout rounds glyph advances the label's own layout rounds too.
        if (text.width() > box.width() + 0.5)
            m_faults << QStringLiteral("%1 needs %2 px, has %3")
                            .arg(cut_detail::describe(label))
                            .arg(text.width())
                            .arg(box.width());
        else if (label->wordWrap() && text.height() > box.height() + 0.5)
            m_faults << QStringLiteral("%1 wraps to %2 px of height, has %3")
                            .arg(cut_detail::describe(label))
                            .arg(text.height())
                            .arg(box.height());
    }

    /// A strip paints its cells' labels and values itself and knows which of them it cuts.
    void checkStrip(const ui::Strip* strip)
    {
        if (strip->cutsText())
            m_faults << QStringLiteral("%1 cuts a cell's text: %2 at %3 px")
                            .arg(cut_detail::describe(strip), strip->accessibleName())
                            .arg(strip->width());
    }

    void checkButton(const QAbstractButton* button)
    {
        if (button->text().isEmpty())
            return;
        if (button->width() < button->sizeHint().width())
            m_faults << QStringLiteral("%1 needs %2 px, has %3")
                            .arg(cut_detail::describe(button))
                            .arg(button->sizeHint().width())
                            .arg(button->width());
    }

    void checkField(QLineEdit* field)
    {
        if (!field->text().isEmpty() || field->placeholderText().isEmpty())
            return;
        // The option the field paints with (QLineEdit::initStyleOption is protected).
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->contentsRect();
        option.lineWidth = field->hasFrame()
            ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
            : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (field->isReadOnly())
            option.state |= QStyle::State_ReadOnly;
        option.features = QStyleOptionFrame::None;
        // The field keeps 2 px of its own on both sides of the text.
        const QRect text = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                               .marginsRemoved(field->textMargins())
                               .adjusted(2, 0, -2, 0);
        const qreal needs
            = QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText());
        // The field cuts a long placeholder short with an ellipsis itself; a figure in it
        // (a live price) must show whole.
        static const QRegularExpression figure(QStringLiteral("[0-9]"));
        if (needs > text.width() && figure.match(field->placeholderText()).hasMatch())
            m_faults << QStringLiteral("%1 placeholder needs %2 px, has %3")
                            .arg(cut_detail::describe(field))
                            .arg(needs)
                            .arg(text.width());
    }

    /// The width a cell's text takes in its column's font.
    static qreal cellWidth(
        const ui::TableStyle& style, const ui::Column& column, const ui::Cell& cell)
    {
        const QFont base = ui::cellFont(style, column, false);
        if (cell.spans.isEmpty())
            return QFontMetricsF(base).horizontalAdvance(cell.text);
        qreal w = 0;
        for (const ui::Span& s : cell.spans)
            w += QFontMetricsF(ui::spanFont(s, base)).horizontalAdvance(s.text);
        return w;
    }

    void checkTable(ui::DataTable* table)
    {
        const ui::TableModel* model = table->tableModel();
        const ui::TableStyle& style = table->tableStyle();
        QHeaderView* header = table->horizontalHeader();
        int columnsWidth = 0;
        for (int c = 0; c < model->columnCount(); ++c)
            columnsWidth += header->sectionSize(c);
        const bool scrolls = columnsWidth > table->viewport()->width() + 1;
        // A table in a grid scrolls with the grid around it.
        const bool inGrid = table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        if (scrolls && !inGrid && !table->horizontalScrollBar()->isVisible())
            m_faults << QStringLiteral(
                "%1: columns of %2 px in a view of %3 px that does not scroll")
                            .arg(cut_detail::describe(table))
                            .arg(columnsWidth)
                            .arg(table->viewport()->width());
        // What the columns need with every text cut to four characters and an ellipsis.
        qreal least = 0;
        for (int c = 0; c < model->columnCount(); ++c) {
            const ui::Column& column = model->columns()[c];
            const QString where
                = QStringLiteral("%1 column \"%2\"").arg(cut_detail::describe(table), column.title);
            qreal natural = QFontMetricsF(header->font()).horizontalAdvance(column.title)
                + 2 * style.headPadH;
            for (int r = 0; r < model->rowCount(); ++r) {
                if (model->isSpanning(r))
                    continue;
                qreal needs = cellWidth(style, column, model->cell(r, c)) + 2 * style.padH;
                if (const QWidget* inside = table->indexWidget(model->index(r, c)))
                    needs = std::max<qreal>(needs, inside->sizeHint().width());
                natural = std::max(natural, needs);
                // Text may be cut short with an ellipsis; figures never.
                if (!ui::mayElide(column) && needs > header->sectionSize(c) + 0.5)
                    m_faults << QStringLiteral("%1 row %2: \"%3\" needs %4 px, has %5")
                                    .arg(where)
                                    .arg(r)
                                    .arg(
                                        model->data(model->index(r, c), Qt::DisplayRole).toString())
                                    .arg(needs)
                                    .arg(header->sectionSize(c));
            }
            natural = std::max<qreal>(natural, column.minPx);
            if (!ui::mayElide(column)) {
                const qreal title = QFontMetricsF(header->font()).horizontalAdvance(column.title)
                    + 2 * style.headPadH;
                if (title > header->sectionSize(c) + 0.5)
                    m_faults << QStringLiteral("%1: its title needs %2 px, has %3")
                                    .arg(where)
                                    .arg(title)
                                    .arg(header->sectionSize(c));
                least += natural;
            } else {
                const qreal kept = QFontMetricsF(ui::cellFont(style, column, false))
                                       .horizontalAdvance(QStringLiteral("0000…"))
                    + 2 * style.padH;
                const qreal shortest = std::min(natural, std::max<qreal>(kept, column.minPx));
                least += shortest;
                // While figures lie beyond the edge, text keeps no more than half the view.
                if (scrolls && header->sectionSize(c) > std::ceil(shortest) + 1
                    && header->sectionSize(c) > table->viewport()->width() / 2)
                    m_faults << QStringLiteral("%1: %2 px of text while the figures scroll")
                                    .arg(where)
                                    .arg(header->sectionSize(c));
            }
        }
        if (scrolls && least <= table->viewport()->width())
            m_faults << QStringLiteral("%1 scrolls sideways, though cutting its text short would "
                                       "fit it in %2 px")
                            .arg(cut_detail::describe(table))
                            .arg(least);
    }

    QScrollArea* m_host;
    QStringList m_faults;
    QHash<const QWidget*, QString> m_reach;
};

} // namespace verdanix::test
