#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace verdanix::test {

/// A tooltip's text as Qt shows it: rendered as rich text when it looks like markup, else as it
/// is; less the invisible word joiners that keep plain tooltips from reading as markup.
inline QString shownToolTip(const QString& tip)
{
    QTextDocument doc;
    if (Qt::mightBeRichText(tip))
        doc.setHtml(tip);
    else
        doc.setPlainText(tip);
    return doc.toPlainText().remove(QChar(0x2060));
}

/// What the widget looks like on screen, at one pixel per logical pixel.
inline QImage snapshot(QWidget* widget)
{
    widget->ensurePolished();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline int colorDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
        + std::abs(qBlue(a) - qBlue(b));
}

/// Text as painted in an area: its strongest pixel and the background it stands on (the
/// area's first pixel). Glyphs are antialiased, so even the strongest pixel of a thin glyph is
/// the text colour blended a little with the background.
struct Ink
{
    QColor color; ///< invalid when nothing is drawn
    QColor background;
};

inline void PrintTo(const Ink& ink, std::ostream* os)
{
    *os << "ink " << ink.color.name().toStdString() << " on "
        << ink.background.name().toStdString();
}

inline Ink inkIn(const QImage& image, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    if (area.isEmpty())
        return {};
    const QRgb bg = image.pixel(area.topLeft());
    int strongest = 0;
    QRgb best = bg;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const int d = colorDistance(image.pixel(x, y), bg); d > strongest) {
                strongest = d;
                best = image.pixel(x, y);
            }
    return { strongest < 24 ? QColor() : QColor(best), QColor(bg) };
}

/// The text of a widget as it is painted over its window (its outer 2 px left out, where
/// frames are).
inline Ink inkColor(QWidget* widget)
{
    QWidget* window = widget->window();
    const QImage image = snapshot(window);
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return inkIn(image, area.adjusted(2, 2, -2, -2));
}

/// The text painted in `part` of a widget that paints its parts itself (a rect in its
/// coordinates), as it shows over its window.
inline Ink inkIn(QWidget* widget, const QRect& part)
{
    QWidget* window = widget->window();
    return inkIn(snapshot(window), part.translated(widget->mapTo(window, QPoint(0, 0))));
}

/// Whether the ink is `palette` as text is painted: the strongest pixel lies on the blend from
/// the background to `palette`, at least 75 % of the way and not beyond it.
inline bool sameInk(const Ink& ink, const QColor& palette)
{
    if (!ink.color.isValid())
        return false;
    const double d[3] = { double(palette.red() - ink.background.red()),
        double(palette.green() - ink.background.green()),
        double(palette.blue() - ink.background.blue()) };
    const double p[3] = { double(ink.color.red() - ink.background.red()),
        double(ink.color.green() - ink.background.green()),
        double(ink.color.blue() - ink.background.blue()) };
    const double norm = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (norm == 0)
        return false;
    const double a = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / norm;
    if (a < 0.75 || a > 1.06)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - a * d[i]) > 10)
            return false;
    return true;
}

/// The colour of a framed widget's left frame line, half-way down.
inline QColor frameColor(QWidget* widget)
{
    const QImage image = snapshot(widget);
    return QColor(image.pixel(0, image.height() / 2));
}

/// A top-level widget painted in the panel colour, as the panels' host is.
inline QWidget* panelHost(QWidget* host, const QColor& panel = QColor(0x10, 0x10, 0x10))
{
    QPalette p = host->palette();
    p.setColor(QPalette::Window, panel);
    host->setPalette(p);
    host->setAutoFillBackground(true);
    return host;
}

} // namespace verdanix::test
