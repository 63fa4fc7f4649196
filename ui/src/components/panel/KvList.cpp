/*
 * Shows label and value pairs as a column of row widgets that are kept and refilled when the data
 * changes. Each call to setRows first brings the number of widgets in line with the number of
 * rows, then writes texts and tones by index. The stored rows and the widgets therefore have
 * matching indexes once the call returns, and the index accessors rely on that.
 */
#include "components/panel/KvList.h"

#include "components/panel/Tone.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

constexpr int MAX_WIDTH_PX = 560;

/// A row paints its own rule: a style sheet on a container would re-resolve its labels' fonts.
class KvRowWidget final : public QWidget
{
public:
    KvRowWidget(QWidget* parent)
        : QWidget(parent)
        , label(theme::plainLabel(QString(), this))
        , value(theme::plainLabel(QString(), this))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 6); // 5 px padding + the 1 px rule below
        row->setSpacing(12);
        label->setObjectName(QStringLiteral("kvLabel"));
        value->setObjectName(QStringLiteral("kvValue"));
        theme::setRole(label, "kv-label");
        theme::setRole(value, "kv-value");
        theme::setFont(label, 11, QFont::Normal, 1);
        theme::setFont(value, 13);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(value);
    }

    QLabel* label;
    QLabel* value;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), theme::ROW);
    }
};

} // namespace

KvList::KvList(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("KvList"));
    setMaximumWidth(MAX_WIDTH_PX);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
}

void KvList::setRows(const QList<KvRow>& rows)
{
    m_rows = rows;
    // Surplus widgets go from the end: shrinking from five rows to three deletes the last two and
    // keeps the first three. Deleting a widget also takes it out of the layout, so no separate
    // removal is needed.
    while (m_rowWidgets.size() > rows.size())
        delete m_rowWidgets.takeLast();
    while (m_rowWidgets.size() < rows.size()) {
        auto* w = new KvRowWidget(this);
        m_column->addWidget(w);
        m_rowWidgets.append(w);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The cast holds because the loop above is the one place that adds to this list, and it
        // adds only KvRowWidget objects.
        auto* w = static_cast<KvRowWidget*>(m_rowWidgets[i]);
        w->label->setText(rows[i].label);
        w->value->setText(rows[i].value);
        // Set on every pass, because a reused row still carries the tone of its former value.
        setTone(w->value, signTone(rows[i].sign));
    }
}

QWidget* KvList::rowWidget(int index) const { return m_rowWidgets.value(index); }

QLabel* KvList::labelAt(int index) const
{
    // An index outside the list, negative ones included, yields a null pointer here, which the
    // return line passes on to the caller.
    auto* w = static_cast<KvRowWidget*>(m_rowWidgets.value(index));
    return w ? w->label : nullptr;
}

QLabel* KvList::valueAt(int index) const
{
    auto* w = static_cast<KvRowWidget*>(m_rowWidgets.value(index));
    return w ? w->value : nullptr;
}

} // namespace verdanix::ui
