#pragma once

#include "theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace verdanix::test {

/// The application's real look for the test's lifetime: the style the host sets, the palette and
/// the style sheet with the theme's colours. Widget tests of views run under it, so colours and
/// fonts are checked as the user sees them.
class AppStyle
{
public:
    AppStyle()
        : m_palette(QApplication::palette())
        , m_font(QApplication::font())
        , m_style(QApplication::style()->name())
    {
        QApplication::setStyle(ui::theme::createStyle());
        QApplication::setPalette(ui::theme::palette());
        ui::theme::applyApplicationFont();
        qApp->setStyleSheet(ui::theme::styleSheet());
    }
    ~AppStyle()
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        QApplication::setStyle(QStyleFactory::create(m_style));
    }
    AppStyle(const AppStyle&) = delete;
    AppStyle& operator=(const AppStyle&) = delete;

private:
    QPalette m_palette;
    QFont m_font;
    QString m_style;
};

} // namespace verdanix::test
