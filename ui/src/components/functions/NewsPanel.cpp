#include "components/functions/NewsPanel.h"

#include "components/functions/NewsHeadline.h"

#include "components/panel/Spans.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/bidi.h"
#include "lib/format.h"
#include "theme.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>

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

QLabel* metaLabel(const QString& text, QWidget* parent)
{
    QLabel* label = theme::plainLabel(text, parent);
    theme::setFont(label, META_PX);
    return label;
}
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
    , m_time(metaLabel(row.time, this))
    , m_symbol(metaLabel(row.symbol, this))
    , m_tone(metaLabel(row.glyph, this))
    , m_headline(new NewsHeadline(core::isolated(row.headline), this))
{
    setObjectName(QStringLiteral("NewsRow"));
    theme::setPlainToolTip(this, row.tooltip);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    setTone(m_time, Tone::Faint);
    setTone(m_symbol, Tone::Amber);
    m_symbol->setMinimumWidth(56);
    m_tone->setMinimumWidth(10);
    m_tone->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    switch (row.tone) {
    case NewsTone::Pos:
        setTone(m_tone, Tone::Pos);
        break;
    case NewsTone::Neg:
        setTone(m_tone, Tone::Neg);
        break;
    case NewsTone::Neutral:
        theme::setRole(m_tone, "faint");
        break;
    }

    m_headline->setObjectName(QStringLiteral("headline"));

    theme::setFont(m_headline, HEADLINE_PX);
    setTone(m_headline, Tone::Text);

    // One baseline: the small parts sit lower by the difference of the ascents.
    const int drop = QFontMetrics(theme::font(HEADLINE_PX)).ascent()
        - QFontMetrics(theme::font(META_PX)).ascent();
    for (QLabel* meta : { m_time, m_symbol, m_tone })
        meta->setContentsMargins(0, drop, 0, 0);
    place(width(), true);

    connect(this, &HoverRow::hoveredChanged, this,
        [this](bool hovered) { setTone(m_headline, hovered ? Tone::White : Tone::Text); });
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
    slot = { width, place(width, false) };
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

bool NewsRowView::event(QEvent* event)
{
    // A part's text or font changed (its geometry update lands here) or the style came.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish
        || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measured.fill({});
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place(width(), true);
        }
    }
    return HoverRow::event(event);
}

void NewsRowView::resizeEvent(QResizeEvent* event)
{
    HoverRow::resizeEvent(event);
    place(width(), true);
}

int NewsRowView::metaWidth() const
{
    return std::max(m_time->sizeHint().width(), 0) + std::max(m_symbol->sizeHint().width(), 56)
        + std::max(m_tone->sizeHint().width(), 10) + 3 * ROW_GAP;
}

int NewsRowView::place(int width, bool apply) const
{
    // The headline beside its time, symbol and tone while it keeps a readable width; in a
    // narrower panel it goes under them and takes the whole row.
    const int inner = std::max(1, width - 2 * ROW_PAD_H);
    const bool oneLine = metaWidth() + HEADLINE_MIN_PX <= inner;
    const int drop = m_time->contentsMargins().top();
    const int lift = oneLine ? 0 : drop;
    int x = ROW_PAD_H;
    int metaBottom = ROW_PAD_V;
    const QList<QPair<QLabel*, int>> metas {
        { m_time, 0 },
        { m_symbol, 56 },
        { m_tone, 10 },
    };
    for (const auto& [label, least] : metas) {
        const QSize hint = label->sizeHint();
        const int w = std::max(hint.width(), least);
        if (apply)
            label->setGeometry(x, ROW_PAD_V - lift, w, hint.height());
        metaBottom = std::max(metaBottom, ROW_PAD_V - lift + hint.height());
        x += w + ROW_GAP;
    }
    const int headLeft = oneLine ? x : ROW_PAD_H;
    const int headTop = oneLine ? ROW_PAD_V : metaBottom + 2;
    const int headWidth = oneLine ? ROW_PAD_H + inner - x : inner;
    const int headHeight = m_headline->heightForWidth(headWidth);
    if (apply)
        m_headline->setGeometry(headLeft, headTop, headWidth, headHeight);
    return std::max(metaBottom, headTop + headHeight) + ROW_PAD_V;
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
