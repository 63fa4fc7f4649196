#pragma once

#include "lib/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QMargins>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>

class QPainter;

namespace verdanix::ui {

/// The direction a headline's tone glyph shows.
enum class NewsTone { Pos, Neg, Neutral };

/// What one headline row shows.
struct NewsRow
{
    QString time; ///< "Mar 07, 09:30", local time
    QString symbol; ///< the item's symbol, or "MKT" for a market-wide item
    QString glyph; ///< "▲", "▼" or "·"
    NewsTone tone = NewsTone::Neutral;
    QString headline;
    QString tooltip; ///< plain text: source, " · sentiment " and the signed score
    QString url;
    bool operator==(const NewsRow&) const = default;
};

/// "Mar 07, 09:30": the "en-US" short month, two-digit day, 24-hour local time.
QString newsTime(double tsMs);
/// "+0.42", "-0.10", "0.00": two decimals, "+" above zero.
QString sentimentText(double score);
NewsRow newsRow(const core::NewsItem& item);

/// One headline as a list paints it: time, symbol or MKT, tone glyph and the wrapping headline
/// on one baseline (in a narrow panel the headline goes under the others), over a 1 px row-colour
/// rule. It holds its strings and a few measures only; the text is laid out when measured or
/// painted.
class NewsEntry
{
public:
    explicit NewsEntry(NewsRow row);
    const NewsRow& row() const { return m_row; }
    /// What a screen reader says of the row: "SYMBOL time: headline".
    QString accessibleName() const;

    /// Where each part's text is painted, in the row's coordinates.
    struct Parts
    {
        QRect time;
        QRect symbol;
        QRect tone;
        QRect headline; ///< its height only when measured
        int height = 0; ///< the row's, when measured
    };
    /// Places the parts for `width`; `measure` lays the headline out for its height.
    Parts parts(int width, bool measure) const;
    /// The row's height at `width`.
    int height(int width) const;
    /// The least width that shows every part whole.
    int minimumWidth() const;
    /// Paints the row into `rect`; under the pointer with the row colour and a white headline.
    void paint(QPainter& painter, const QRect& rect, bool hovered) const;

private:
    /// The time, symbol and tone with their gaps.
    int metaWidth() const;

    NewsRow m_row;
    QString m_headline; ///< as painted: isolated from the text around it
    /// The meta parts' text widths and their line's height, in their font.
    int m_timeWidth = 0;
    int m_symbolWidth = 0;
    int m_toneWidth = 0;
    int m_metaHeight = 0;
    struct Measured
    {
        int width = -1;
        int height = 0;
    };
    /// The heights last measured, by width: the list lays every row out again whenever one row
    /// comes or goes, and a text layout per row each time would cost a headline's worth per row.
    mutable std::array<Measured, 3> m_measured;
    mutable int m_nextMeasured = 0;
};

/// The headlines a list shows, in the order given. Bringing it to a new list of items inserts
/// and removes only the rows that differ, so a view keeps its place, its current row and the
/// measures of the rows it already laid out.
class NewsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void sync(const QList<core::NewsItem>& shown);
    const NewsEntry& entry(int row) const { return m_entries[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<core::NewsItem> m_items; ///< what each entry shows
    QList<NewsEntry> m_entries;
};

/// The list of headlines: one widget for all of them, painting each row of its model. The row
/// under the pointer takes the row colour without the keyboard moving; a click opens the row's
/// article. Tab reaches the list, Up and Down move its current row (amber focus mark), Space or
/// Enter open it. A headline arriving while the user reads further down leaves the rows in view
/// where they are.
class NewsList final : public QListView
{
    Q_OBJECT
public:
    explicit NewsList(NewsModel* model, QWidget* parent = nullptr);
    NewsModel* newsModel() const { return m_model; }
    /// The row under the pointer, or -1.
    int hoveredRow() const { return m_hover.isValid() ? m_hover.row() : -1; }
    /// Where a row is painted: its item, less the panel's padding above the first row and below
    /// the last, which scrolls with the rows as the panel's did.
    QRect rowRect(const QModelIndex& index) const;
    /// The padding of a row's item beyond where the row is painted.
    QMargins rowPadding(int row) const;

signals:
    void rowClicked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void setHover(const QModelIndex& index);
    /// The row painted at `at` in the viewport, if any.
    QModelIndex rowAt(const QPoint& at) const;
    /// Remembers the top row in view and where it is, before rows come or go above it.
    void holdPlace();
    /// Scrolls so the row held stays where it was.
    void keepPlace();

    NewsModel* m_model;
    QPersistentModelIndex m_hover;
    QPersistentModelIndex m_pressed;
    QPoint m_pointer { -1, -1 }; ///< in the viewport, while the pointer is over it
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
};

} // namespace verdanix::ui
