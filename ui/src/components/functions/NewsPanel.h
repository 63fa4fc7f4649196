#pragma once

#include "components/panel/HoverRow.h"
#include "lib/GatewayState.h"
#include "lib/records.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>

class QLabel;
class QVBoxLayout;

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

/// The items a panel shows: every item for the market view (empty symbol), else the items of
/// exactly that symbol; in the order of `news`.
QList<core::NewsItem> shownNews(const QList<core::NewsItem>& news, const QString& symbol);

/// "Mar 07, 09:30": the "en-US" short month, two-digit day, 24-hour local time.
QString newsTime(double tsMs);
/// "+0.42", "-0.10", "0.00": two decimals, "+" above zero.
QString sentimentText(double score);
NewsRow newsRow(const core::NewsItem& item);

/// Whether an article address may be opened: an absolute http or https URL with a host.
bool isOpenableUrl(const QUrl& url);
/// Opens an article in the system's browser when its address is a web address; any other is
/// refused and logged. Returns whether it was opened.
bool openArticle(const QString& url);

/// One headline: time, symbol or MKT, tone glyph and the wrapping headline on one baseline (in a
/// narrow panel the headline goes under the others); the headline turns white under the pointer
/// and a click opens the article. One widget paints all its parts: a panel at the cap holds
/// 150 of them, and a widget each for the parts would hold five times the widgets.
class NewsRowView final : public HoverRow
{
    Q_OBJECT
public:
    explicit NewsRowView(const NewsRow& row, QWidget* parent = nullptr);
    const NewsRow& row() const { return m_row; }
    friend struct TestAccess;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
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
    /// The heights last measured, by width: the panel's, the hint's and the least.
    mutable std::array<Measured, 4> m_measured;
    mutable int m_nextMeasured = 0;
};

/// N: the headlines the terminal holds, market-wide or one symbol's, newest first; live
/// headlines show at the top as they arrive. It fetches nothing itself.
class NewsPanel final : public QWidget
{
    Q_OBJECT
public:
    NewsPanel(const core::GatewayState& state, QString symbol, QWidget* parent = nullptr);

    QList<NewsRowView*> rows() const { return m_rows; }
    /// The "no headlines yet" line.
    QLabel* emptyLine() const { return m_empty; }

private:
    /// Brings the rows to the state's headlines, creating only the rows of new items.
    void sync();

    const core::GatewayState& m_state;
    QString m_symbol;
    QVBoxLayout* m_column;
    QLabel* m_empty;
    QList<NewsRowView*> m_rows;
    QList<core::NewsItem> m_items; ///< what each of m_rows shows
};

} // namespace verdanix::ui
