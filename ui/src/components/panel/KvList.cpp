/*
 * Shows label and value pairs as a column of rows that measure and place their own two labels.
 * setRows matches the number of row widgets to the data, fills each one and has it refit. Within a
 * row, place decides between one line and two; the size hints, heightForWidth and the actual
 * placing all go through it, so they agree on the height.
 */
#include "components/panel/KvList.h"

#include "components/panel/TextFit.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {

constexpr int MAX_WIDTH_PX = 560;

constexpr int PAD_H = 8;
constexpr int PAD_TOP = 5;
constexpr int PAD_BOTTOM = 6; // 5 px padding + the 1 px rule below
constexpr int GAP = 12;

/// A row paints its own rule: a style sheet on a container would re-resolve its labels' fonts.
/// Its label and value share a line when they fit; otherwise the value goes under the label,
/// still to the right, and either wraps at its blanks rather than reach past the row.
class KvRowWidget final : public QWidget
{
public:
    KvRowWidget(QWidget* parent)
        : QWidget(parent)
        , label(theme::plainLabel(QString(), this))
        , value(theme::plainLabel(QString(), this))
    {
        label->setObjectName(QStringLiteral("kvLabel"));
        value->setObjectName(QStringLiteral("kvValue"));
        theme::setRole(label, "kv-label");
        theme::setRole(value, "kv-value");
        applyFont(label, style::SPACED);
        applyFont(value, style::VALUE);
        for (QLabel* l : { label, value })
            l->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QLabel* label;
    QLabel* value;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        // The exact width at which place still picks one line: a 100 px label and a 60 px value
        // give 16 + 100 + 12 + 60 = 188.
        const int w = 2 * PAD_H + lineWidth(label) + GAP + lineWidth(value);
        return { w, place(w, false) };
    }
    // The padding is the only width asked for, so a long text wraps and does not force the list
    // wider.
    QSize minimumSizeHint() const override { return { 2 * PAD_H, place(2 * PAD_H, false) }; }

    // Must follow a change of text. The row may keep its size, and then no resize event would
    // place the labels again; updateGeometry tells the column that the hints have changed.
    void refit()
    {
        updateGeometry();
        place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), theme::ROW);
    }

private:
    /// Places the label and the value for `width` (or only measures); returns the row's height.
    int place(int width, bool apply) const
    {
        // A row narrower than its padding would give a negative width: 10 px becomes -6, raised to
        // 1.
        const int inner = std::max(1, width - 2 * PAD_H);
        const int labelW = std::min(inner, lineWidth(label));
        const int valueW = std::min(inner, lineWidth(value));
        // With 300 px inside and a 100 px label, a value of 188 px still shares the line; at 189
        // px it goes below.
        if (labelW + GAP + valueW <= inner) {
            // Both labels get the taller height, so their vertical centring lines them up.
            const int h = std::max(label->heightForWidth(labelW), value->heightForWidth(valueW));
            if (apply) {
                label->setGeometry(PAD_H, PAD_TOP, labelW, h);
                value->setGeometry(width - PAD_H - valueW, PAD_TOP, valueW, h);
            }
            return PAD_TOP + h + PAD_BOTTOM;
        }
        const int labelH = label->heightForWidth(inner);
        const int valueH = value->heightForWidth(inner);
        if (apply) {
            // Stacked, each gets the full inner width; the value's right alignment keeps it on the
            // right.
            label->setGeometry(PAD_H, PAD_TOP, inner, labelH);
            value->setGeometry(PAD_H, PAD_TOP + labelH + 2, inner, valueH);
        }
        return PAD_TOP + labelH + 2 + valueH + PAD_BOTTOM;
    }
};

} // namespace

KvList::KvList(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("KvList"));
    setMaximumWidth(MAX_WIDTH_PX);
    m_column->setContentsMargins(style::FLUSH);
    m_column->setSpacing(2);
}

void KvList::setRows(const QList<KvRow>& rows)
{
    m_rows = rows;
    // Row widgets are reused, and only the surplus at the end is deleted; a deleted widget leaves
    // its layout by itself. After both loops the two lists have equal length, so one index serves
    // both below.
    while (m_rowWidgets.size() > rows.size())
        delete m_rowWidgets.takeLast();
    while (m_rowWidgets.size() < rows.size()) {
        auto* w = new KvRowWidget(this);
        m_column->addWidget(w);
        m_rowWidgets.append(w);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The cast holds because only setRows fills this list, and only with KvRowWidget.
        auto* w = static_cast<KvRowWidget*>(m_rowWidgets[i]);
        w->label->setText(rows[i].label);
        w->value->setText(rows[i].value);
        setTone(w->value, signTone(rows[i].sign));
        // Comes last because it measures the texts set above.
        w->refit();
    }
}

QWidget* KvList::rowWidget(int index) const { return m_rowWidgets.value(index); }

QLabel* KvList::labelAt(int index) const
{
    // An index out of range yields null, which is passed on to the caller.
    auto* w = static_cast<KvRowWidget*>(m_rowWidgets.value(index));
    return w ? w->label : nullptr;
}

QLabel* KvList::valueAt(int index) const
{
    auto* w = static_cast<KvRowWidget*>(m_rowWidgets.value(index));
    return w ? w->value : nullptr;
}

} // namespace verdanix::ui
