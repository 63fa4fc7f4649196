#pragma once

#include <QProxyStyle>

namespace verdanix::ui {

/// The terminal's widget style: Fusion, whose focus frame is drawn only while the keyboard put
/// the focus where it is (Tab, Shift+Tab, a shortcut), as a 1 px amber outline with nothing
/// filled. A click that focuses a button shows no frame.
///
/// Qt marks a window once the keyboard has moved the focus in it and never unmarks it, so after
/// the first Tab every clicked button would show a frame; the style keeps the mark in step with
/// the latest focus change of each window.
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

    /// Draws the focus mark around `rect` (the whole widget when empty) of a widget that paints
    /// itself, when it has the focus the keyboard gave it; nothing otherwise. A style sheet on a
    /// window would answer the widget's own style() with its own outline, which is none.
    static void drawFocusMark(QPainter& painter, const QWidget* widget, QRect rect = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace verdanix::ui
