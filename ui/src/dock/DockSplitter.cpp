#include "dock/DockSplitter.h"

#include "dock/DockTheme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace verdanix::dock {

DockSplitter::DockSplitter(
    Qt::Orientation orientation, std::vector<int> path, QColor accent, QWidget* parent)
    : QSplitter(orientation, parent)
    , m_path(std::move(path))
    , m_accent(accent)
{
    setChildrenCollapsible(false);
    setHandleWidth(theme::SASH_WIDTH_PX);
    // Live resizing keeps the sash and the groups in step, so the amber sash is where it looks.
    setOpaqueResize(true);
}

void DockSplitter::setWeights(std::vector<double> weights) { m_weights = std::move(weights); }

void DockSplitter::applyWeights()
{
    if (int(m_weights.size()) != count())
        return;
    // QSplitter shows and hides the sashes of children shown or hidden only at its next layout,
    // which would lay the children out a second time, a sash's width off; they are where that
    // layout would put them before the children are.
    bool first = true;
    for (int i = 0; i < count(); ++i) {
        const bool hidden = widget(i)->isHidden();
        if (QSplitterHandle* sash = handle(i); sash && sash->isHidden() != (first || hidden))
            sash->setHidden(first || hidden);
        first = first && hidden;
    }
    const int extent = orientation() == Qt::Horizontal ? width() : height();
    double sum = 0;
    for (double w : m_weights)
        sum += w;
    if (sum <= 0)
        return;
    // QSplitter spreads any difference from its real extent by these relative sizes, so a
    // splitter not laid out yet (extent 0) still gets the right proportions.
    const double scale = (extent > 0 ? extent : 10000) / sum;
    QList<int> sizes;
    for (double w : m_weights)
        sizes << std::max(1, int(std::lround(w * scale)));
    setSizes(sizes);
}

QSplitterHandle* DockSplitter::createHandle()
{
    return new DockSplitterHandle(orientation(), this);
}

void DockSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    // QSplitter would hand a size change to its children by their stretch; the layout keeps
    // proportions instead, so a window resize leaves every group its share.
    applyWeights();
}

bool DockSplitter::event(QEvent* event)
{
    const bool handled = QSplitter::event(event);
    // A kept splitter that gained or lost a child spreads its extent by stretch factors once the
    // change is laid out; the branch's weights decide instead.
    if (event->type() == QEvent::LayoutRequest)
        applyWeights();
    return handled;
}

DockSplitterHandle::DockSplitterHandle(Qt::Orientation orientation, DockSplitter* parent)
    : QSplitterHandle(orientation, parent)
    , m_splitter(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

QSize DockSplitterHandle::sizeHint() const
{
    const int width = m_splitter->handleWidth();
    return { width, width };
}

void DockSplitterHandle::paintEvent(QPaintEvent*)
{
    if (!m_dragging)
        return;
    // Thin sashes are wider than they look (QSplitter pads them to grab); paint the visible part.
    QPainter painter(this);
    painter.fillRect(contentsRect(), m_splitter->accent());
}

void DockSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        update();
    }
    QSplitterHandle::mousePressEvent(event);
}

void DockSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    QSplitterHandle::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        update();
        emit m_splitter->sashReleased();
    }
}

} // namespace verdanix::dock
