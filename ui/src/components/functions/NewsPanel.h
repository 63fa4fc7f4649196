#pragma once

#include "components/panel/HoverRow.h"
#include "lib/GatewayState.h"
#include "lib/records.h"

#include <QList>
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
/// and a click opens the article.
class NewsRowView final : public HoverRow
{
    Q_OBJECT
public:
    explicit NewsRowView(const NewsRow& row, QWidget* parent = nullptr);
    const NewsRow& row() const { return m_row; }
    friend struct TestAccess;
    QLabel* symbolLabel() const { return m_symbol; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Places the parts for `width` (or only measures); returns the row's height.
    int place(int width, bool apply) const;
    /// The time, symbol and tone with their gaps.
    int metaWidth() const;

    NewsRow m_row;
    QLabel* m_time;
    QLabel* m_symbol;
    QLabel* m_tone;
    QLabel* m_headline;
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
