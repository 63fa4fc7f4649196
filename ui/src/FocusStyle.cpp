/*
 * Changes Fusion in two respects: focus outlines that appear when the keyboard moved the focus,
 * and flat scroll bars. An application-wide event filter records the reason for the latest focus
 * change as an attribute on the window; drawPrimitive sees it through the style option, and
 * drawFocusMark reads it directly. For scroll bars, subControlRect works out the geometry and
 * drawComplexControl paints the handle rectangle it returns.
 */
#include "FocusStyle.h"

#include "theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace verdanix::ui {

FocusStyle::FocusStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{ }

void FocusStyle::polish(QApplication* app)
{
    QProxyStyle::polish(app);
    // On the application object the filter sees an event before the receiving widget does, so the
    // mark is up to date when the widget handles its focus change.
    app->installEventFilter(this);
}

void FocusStyle::unpolish(QApplication* app)
{
    app->removeEventFilter(this);
    QProxyStyle::unpolish(app);
}

bool FocusStyle::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also gets events of objects that are not widgets, so the type check
    // must come before the cast.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        QWidget* window = static_cast<QWidget*>(watched)->window();
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            window->setAttribute(Qt::WA_KeyboardFocusChange, true);
            break;
        case Qt::MouseFocusReason:
        case Qt::OtherFocusReason:
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            break;
        default: // the window coming back or a popup closing: the focus returns as it was
            break;
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

void FocusStyle::drawFocusMark(QPainter& painter, const QWidget* widget, QRect rect)
{
    if (!widget->hasFocus() || !widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(theme::AMBER, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px outline from drawRect reaches one pixel past the given width and height, so a 100 by
    // 20 rectangle is passed as 99 by 19 to stay inside.
    painter.drawRect((rect.isEmpty() ? widget->rect() : rect).adjusted(0, 0, -1, -1));
    painter.restore();
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // QStyleOption::initFrom sets this state from the window's WA_KeyboardFocusChange, which
    // eventFilter maintains.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(theme::AMBER, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

int FocusStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return SCROLL_BAR_PX;
    case PM_ScrollBarSliderMin:
        return SCROLL_HANDLE_MIN_PX;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect FocusStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl part, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    // The groove is the whole bar; the handle's length is the visible share of the range.
    const bool across = bar->orientation == Qt::Horizontal;
    const QRect groove = bar->rect;
    const int length = across ? groove.width() : groove.height();
    int handle = length;
    if (bar->maximum != bar->minimum) {
        // Widened to 64 bits because maximum minus minimum can exceed an int. With a 200 px bar, a
        // range of 300 and a page step of 100, the handle is 100 * 200 / 400 = 50 px; at position
        // 150 it starts at 75.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        handle = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        if (handle < SCROLL_HANDLE_MIN_PX || range > INT_MAX / 2)
            handle = SCROLL_HANDLE_MIN_PX;
        // A bar shorter than the minimum handle gets a handle of its own length, so the travel of
        // length - handle cannot go negative.
        handle = std::min(handle, length);
    }
    const int start = sliderPositionFromValue(
        bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    const auto span = [&](int from, int to) {
        return across ? QRect(groove.left() + from, groove.top(), to - from, groove.height())
                      : QRect(groove.left(), groove.top() + from, groove.width(), to - from);
    };
    switch (part) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return span(start, start + handle);
    case SC_ScrollBarSubPage:
        return span(0, start);
    case SC_ScrollBarAddPage:
        return span(start + handle, length);
    default: // no arrows, no first/last buttons
        return {};
    }
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
    QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (!(option->subControls & SC_ScrollBarSlider))
        return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // The groove is left unpainted, so whatever lies behind the bar shows through.
    if (!handle.isEmpty())
        painter->fillRect(handle, theme::NEUTRAL);
}

} // namespace verdanix::ui
