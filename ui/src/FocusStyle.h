#pragma once

#include <QProxyStyle>

namespace verdanix::ui {

/// The terminal's widget style: Fusion, whose focus frame is drawn only while the keyboard put
/// the focus where it is (Tab, Shift+Tab, a shortcut), as a 1 px amber outline with nothing
/// filled. A click that focuses a button shows no frame.
///
/// Scroll bars are flat: SCROLL_BAR_PX thick, no arrows, a transparent groove and a square
/// handle in the theme's neutral colour, at least SCROLL_HANDLE_MIN_PX long. They are drawn here
/// rather than by style sheet rules: a rule that matches scroll bars makes the sheet keep a
/// table of computed rules for each of their parts in each bar, and every scroll area has two
/// bars, most of them never shown (a table's headers alone hold four).
///
/// Qt marks a window once the keyboard has moved the focus in it and never unmarks it, so after
/// the first Tab every clicked button would show a frame; the style keeps the mark in step with
/// the latest focus change of each window.
inline constexpr int SCROLL_BAR_PX = 8;
inline constexpr int SCROLL_HANDLE_MIN_PX = 20;

class FocusStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    FocusStyle();

    void polish(QApplication* app) override;
    void unpolish(QApplication* app) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
        QPainter* painter, const QWidget* widget = nullptr) const override;

    /// Draws the focus mark around `rect` (the whole widget when empty) of a widget that paints
    /// itself, when it has the focus the keyboard gave it; nothing otherwise. A style sheet on a
    /// window would answer the widget's own style() with its own outline, which is none.
    static void drawFocusMark(QPainter& painter, const QWidget* widget, QRect rect = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace verdanix::ui
