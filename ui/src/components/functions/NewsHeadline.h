#pragma once

#include <QLabel>

class QTextLayout;

namespace verdanix::ui {

/// A headline's text: plain, word-wrapped, its lines 135 % of the font's height apart, the first
/// line's baseline one ascent below the top. Laid out when measured or painted and never kept,
/// so a list of many headlines holds their strings only (a rich-text label holds a document).
class NewsHeadline final : public QLabel
{
    Q_OBJECT
public:
    explicit NewsHeadline(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Lays the text out in `layout`, `width` px wide; returns its height.
    int layOut(QTextLayout& layout, int width) const;
};

} // namespace verdanix::ui
