/*
 * Small builders for the widgets views share: fonts by role, palette backgrounds, rules, titles
 * and padded blocks. The titles and blocks come back without a parent, so the caller has to place
 * them in a layout or own them.
 */
#include "components/panel/ViewStyle.h"

#include "theme.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace verdanix::ui {

void applyFont(QWidget* widget, const FontRole& role)
{
    theme::setFont(widget, role.px, role.weight, role.letterSpacingPx);
}

void fillBackground(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    // A plain child widget does not paint its Window colour by itself; without this flag the
    // palette change would not show.
    widget->setAutoFillBackground(true);
}

QWidget* rule(const QColor& color, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    fillBackground(line, color);
    return line;
}

QLabel* sectionTitle(const QString& text, const FontRole& font)
{
    QLabel* label = theme::plainLabel(text);
    label->setObjectName(QStringLiteral("sectionTitle"));
    theme::setRole(label, "muted");
    applyFont(label, font);
    return label;
}

QWidget* padded(QWidget* inner, int sidePx, int maxWidthPx)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(sidePx, 0, sidePx, 0);
    // The layout makes inner a child of box, so deleting box deletes it too.
    column->addWidget(inner);
    box->setMaximumWidth(maxWidthPx);
    return box;
}

} // namespace verdanix::ui
