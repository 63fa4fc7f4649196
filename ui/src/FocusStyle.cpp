#include "FocusStyle.h"

#include "theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace verdanix::ui {

FocusStyle::FocusStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{ }

void FocusStyle::polish(QApplication* app)
{
    QProxyStyle::polish(app);
    app->installEventFilter(this);
}

void FocusStyle::unpolish(QApplication* app)
{
    app->removeEventFilter(this);
    QProxyStyle::unpolish(app);
}

bool FocusStyle::eventFilter(QObject* watched, QEvent* event)
{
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
    if (!(option->state & State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(theme::AMBER, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace verdanix::ui
