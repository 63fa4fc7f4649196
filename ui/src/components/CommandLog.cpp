/*
 * Mirrors the gateway state's log in a list that is refilled whole on each logChanged, in the
 * order the state gives. The state is held by reference and must outlive the widget.
 */
#include "CommandLog.h"

#include "theme.h"

namespace verdanix::ui {

CommandLog::CommandLog(const core::GatewayState& state, QWidget* parent)
    : QListWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("CommandLog"));
    setFont(theme::font(12));
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    connect(&state, &core::GatewayState::logChanged, this, &CommandLog::refresh);
    refresh();
}

// For an empty log this returns the placeholder row, so the result has one entry rather than none.
QStringList CommandLog::rows() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

void CommandLog::refresh()
{
    clear();
    if (m_state.log().isEmpty()) {
        // Constructing the item with the list as parent also inserts it; the next clear() deletes
        // it.
        auto* empty = new QListWidgetItem(QStringLiteral("type a command below…"), this);
        empty->setForeground(theme::MUTED);
        return;
    }
    // At most 100 short lines: rebuilding is cheaper than tracking the shift.
    addItems(m_state.log());
}

} // namespace verdanix::ui
