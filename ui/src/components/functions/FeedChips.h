#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace verdanix::ui {

/// The feeds a user holds, as chips in rows that wrap: each the feed's name in amber on the row
/// colour, boxed by a 1 px rule, and a ✕ that revokes it. Only the crosses are widgets (they take
/// Tab and clicks, show their tooltip and name themselves to screen readers); boxes and names are
/// painted. Every widget under the style sheet keeps several kilobytes of computed rules, and an
/// administrator's roster holds a chip for each feed of each user.
class FeedChips final : public QWidget
{
    Q_OBJECT
public:
    explicit FeedChips(QWidget* parent = nullptr);

    /// Shows one chip per code, in order. The crosses shown before go later: the one pressed
    /// may still be in its handler.
    void setCodes(const QStringList& codes);
    /// The names the chips show, in order.
    QStringList names() const;
    QList<QPushButton*> crosses() const;
    /// Where chip `index` and its name lie, in this widget's coordinates.
    QRect chipRect(int index) const;
    QRect nameRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void revoked(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Chip
    {
        QString name;
        QSize nameSize;
        QPushButton* cross = nullptr;
        QRect box;
    };
    QSize chipSize(const Chip& chip) const;
    /// Places the chips for `width` (or only measures); returns the height used.
    int place(int width, bool apply);
    int measure(int width) const;

    QFont m_font;
    QList<Chip> m_chips;
};

} // namespace verdanix::ui
