#include "components/functions/NewsPanel.h"

#include "components/functions/NewsHeadline.h"

#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/bidi.h"
#include "lib/format.h"
#include "theme.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcNews, "verdanix.news")

namespace verdanix::ui {

namespace {
constexpr int META_PX = 10;
constexpr int HEADLINE_PX = 12;
constexpr int ROW_PAD_H = 12;
constexpr int ROW_PAD_V = 4;
constexpr int ROW_GAP = 8;
/// The least a headline keeps beside its meta parts before it goes under them.
constexpr int HEADLINE_MIN_PX = 160;
/// The least room of the symbol and of the tone glyph, so the headlines of a list line up.
constexpr int SYMBOL_MIN_PX = 56;
constexpr int TONE_MIN_PX = 10;
} // namespace

QList<core::NewsItem> shownNews(const QList<core::NewsItem>& news, const QString& symbol)
{
    if (symbol.isEmpty())
        return news;
    QList<core::NewsItem> shown;
    for (const core::NewsItem& item : news)
        if (item.symbol == symbol)
            shown.append(item);
    return shown;
}

QString newsTime(double tsMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(tsMs)).toLocalTime();
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(at, QStringLiteral("MMM dd, HH:mm"));
}

QString sentimentText(double score)
{
    return core::fmt::plusSign(score, 2) + core::fmt::fixed(score, 2);
}

NewsRow newsRow(const core::NewsItem& item)
{
    NewsRow row;
    row.time = newsTime(item.ts);
    row.symbol = item.symbol.isEmpty() ? QStringLiteral("MKT") : item.symbol;
    if (item.tone == QLatin1String("pos")) {
        row.glyph = QStringLiteral("▲");
        row.tone = NewsTone::Pos;
    } else if (item.tone == QLatin1String("neg")) {
        row.glyph = QStringLiteral("▼");
        row.tone = NewsTone::Neg;
    } else {
        row.glyph = QStringLiteral("·");
    }
    row.headline = item.headline;
    row.tooltip = item.source + QStringLiteral(" · sentiment ") + sentimentText(item.score);
    row.url = item.url;
    return row;
}

bool isOpenableUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool openArticle(const QString& url)
{
    const QUrl address(url);
    if (!isOpenableUrl(address)) {
        qCWarning(lcNews).noquote()
            << "refused to open a news link that is not a web address:" << url;
        return false;
    }
    return QDesktopServices::openUrl(address);
}

NewsRowView::NewsRowView(const NewsRow& row, QWidget* parent)
    : HoverRow(parent)
    , m_row(row)
    , m_headline(core::isolated(row.headline))
{
    setObjectName(QStringLiteral("NewsRow"));
    theme::setPlainToolTip(this, row.tooltip);
    // What a screen reader says of the row; the tooltip's source and sentiment are its
    // description.
    setAccessibleName(
        row.symbol + QLatin1Char(' ') + row.time + QStringLiteral(": ") + row.headline);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Measured as a one-line label measures its text.
    const QFontMetrics meta(theme::font(META_PX));
    const auto measure = [&meta](const QString& text) {
        return meta.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text);
    };
    const QRect time = measure(row.time);
    const QRect symbol = measure(row.symbol);
    const QRect tone = measure(row.glyph);
    m_timeWidth = time.width();
    m_symbolWidth = std::max(symbol.width(), SYMBOL_MIN_PX);
    m_toneWidth = std::max(tone.width(), TONE_MIN_PX);
    m_metaHeight = std::max({ time.height(), symbol.height(), tone.height() });

    connect(this, &HoverRow::clicked, this, [this] { openArticle(m_row.url); });
}

int NewsRowView::heightForWidth(int width) const
{
    // The column asks every row again, at its width and at the row's least width, whenever one
    // row comes or goes; laying each wrapped headline out again would cost a text layout per
    // row per headline.
    for (const Measured& m : m_measured)
        if (m.width == width)
            return m.height;
    Measured& slot = m_measured[m_nextMeasured];
    m_nextMeasured = (m_nextMeasured + 1) % int(m_measured.size());
    slot = { width, parts(width, true).height };
    return slot.height;
}

QSize NewsRowView::sizeHint() const
{
    const int w = metaWidth() + HEADLINE_MIN_PX + 2 * ROW_PAD_H;
    return { w, heightForWidth(w) };
}

QSize NewsRowView::minimumSizeHint() const
{
    const int w = metaWidth() + 2 * ROW_PAD_H;
    return { w, heightForWidth(w) };
}

int NewsRowView::metaWidth() const
{
    return m_timeWidth + m_symbolWidth + m_toneWidth + 3 * ROW_GAP;
}

NewsRowView::Parts NewsRowView::parts(int width, bool measure) const
{
    // The headline beside its time, symbol and tone while it keeps a readable width; in a
    // narrower panel it goes under them and takes the whole row. Beside it the small parts sit
    // lower by the difference of the ascents, so all stand on one baseline.
    const int inner = std::max(1, width - 2 * ROW_PAD_H);
    const bool oneLine = metaWidth() + HEADLINE_MIN_PX <= inner;
    const int drop = QFontMetrics(theme::font(HEADLINE_PX)).ascent()
        - QFontMetrics(theme::font(META_PX)).ascent();
    const int metaTop = ROW_PAD_V + (oneLine ? drop : 0);
    Parts at;
    int x = ROW_PAD_H;
    for (const auto& [part, w] : { std::pair { &at.time, m_timeWidth },
             std::pair { &at.symbol, m_symbolWidth }, std::pair { &at.tone, m_toneWidth } }) {
        *part = QRect(x, metaTop, w, m_metaHeight);
        x += w + ROW_GAP;
    }
    const int metaBottom = metaTop + m_metaHeight;
    const int headLeft = oneLine ? x : ROW_PAD_H;
    const int headTop = oneLine ? ROW_PAD_V : metaBottom + 2;
    const int headWidth = oneLine ? ROW_PAD_H + inner - x : inner;
    const int headHeight
        = measure ? headlineHeight(m_headline, theme::font(HEADLINE_PX), headWidth) : 0;
    at.headline = QRect(headLeft, headTop, headWidth, headHeight);
    at.height = std::max(metaBottom, headTop + headHeight) + ROW_PAD_V;
    return at;
}

void NewsRowView::paintEvent(QPaintEvent* event)
{
    HoverRow::paintEvent(event);
    const Parts at = parts(width(), false);
    const auto ink = [](Tone tone) { return toneColor(tone, theme::TEXT); };
    // Each part has the room its text measured; a text that did not fit would show, not be cut.
    // Centred in its line's height the time and symbol sit where a label put them, a fraction
    // of a pixel below the glyph.
    constexpr int flags = Qt::TextDontClip;
    QPainter p(this);
    p.setFont(theme::font(META_PX));
    p.setPen(ink(Tone::Faint));
    p.drawText(at.time, Qt::AlignLeft | Qt::AlignVCenter | flags, m_row.time);
    p.setPen(ink(Tone::Amber));
    p.drawText(at.symbol, Qt::AlignLeft | Qt::AlignVCenter | flags, m_row.symbol);
    switch (m_row.tone) {
    case NewsTone::Pos:
        p.setPen(ink(Tone::Pos));
        break;
    case NewsTone::Neg:
        p.setPen(ink(Tone::Neg));
        break;
    case NewsTone::Neutral:
        p.setPen(theme::FAINT);
        break;
    }
    p.drawText(at.tone, Qt::AlignHCenter | Qt::AlignTop | flags, m_row.glyph);
    p.setPen(ink(hovered() ? Tone::White : Tone::Text));
    drawHeadline(
        p, m_headline, theme::font(HEADLINE_PX), at.headline.topLeft(), at.headline.width());
}

NewsPanel::NewsPanel(const core::GatewayState& state, QString symbol, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_symbol(std::move(symbol))
    , m_column(new QVBoxLayout(this))
    , m_empty(theme::plainLabel(QStringLiteral("no headlines yet"), this))
{
    setObjectName(QStringLiteral("NewsPanel"));
    m_column->setContentsMargins(style::BODY);
    m_column->setSpacing(0);
    m_empty->setObjectName(QStringLiteral("empty"));
    theme::setRole(m_empty, "muted");
    m_empty->setContentsMargins(style::EMPTY_NOTE);
    m_column->addWidget(m_empty);
    m_column->addStretch(1);
    connect(&m_state, &core::GatewayState::newsChanged, this, &NewsPanel::sync);
    sync();
}

void NewsPanel::sync()
{
    // A live headline comes in at the top and, at the cap, the oldest goes: only those two rows
    // change. Rows of items still shown are kept in place, so a new headline costs one row and
    // never lays out the other headlines again.
    const QList<core::NewsItem> shown = shownNews(m_state.news(), m_symbol);
    QList<NewsRowView*> rows;
    rows.reserve(shown.size());
    qsizetype kept = 0; // the first held row not yet matched
    const auto drop = [this](NewsRowView* row) {
        m_column->removeWidget(row);
        // A row may be inside its own click handler when the list changes.
        row->hide();
        row->deleteLater();
    };
    for (const core::NewsItem& item : shown) {
        qsizetype match = kept;
        while (match < m_items.size() && !(m_items[match] == item))
            ++match;
        if (match == m_items.size()) {
            auto* row = new NewsRowView(newsRow(item), this);
            m_column->insertWidget(int(rows.size()), row);
            rows.append(row);
            continue;
        }
        for (; kept < match; ++kept)
            drop(m_rows[kept]);
        rows.append(m_rows[kept++]);
    }
    for (; kept < m_rows.size(); ++kept)
        drop(m_rows[kept]);
    m_rows = std::move(rows);
    m_items = shown;
    m_empty->setVisible(shown.isEmpty());
}

} // namespace verdanix::ui
