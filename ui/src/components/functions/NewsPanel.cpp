/*
 * Shows the headlines held by the gateway state as a column of clickable rows. Each newsChanged
 * signal runs rebuild, which filters the items with shownNews, turns each into display strings
 * with newsRow and makes a new NewsRowView for it. Rows are thrown away and rebuilt, not updated,
 * so no row state survives a change. A click goes from the row to openArticle, which checks the
 * address before passing it to the desktop.
 */
#include "components/functions/NewsPanel.h"

#include "components/panel/Spans.h"
#include "components/panel/Tone.h"
#include "theme.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcNews, "verdanix.news")

namespace verdanix::ui {

namespace {
constexpr int META_PX = 10;
constexpr int HEADLINE_PX = 12;

/// The headline as rich text only for its line height; the text itself is escaped.
QString headlineHtml(const QString& headline)
{
    // Without the escaping, a headline containing "<" or "&" would be read as markup by the rich
    // text label.
    return QStringLiteral("<div style=\"line-height:135%\">") + headline.toHtmlEscaped()
        + QStringLiteral("</div>");
}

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
    // Items without a symbol never match here, so market-wide headlines appear only in the market
    // view.
    for (const core::NewsItem& item : news)
        if (item.symbol == symbol)
            shown.append(item);
    return shown;
}

QString newsTime(double tsMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(tsMs)).toLocalTime();
    // The fixed locale keeps the month names English whatever language the system uses.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(at, QStringLiteral("MMM dd, HH:mm"));
}

QString sentimentText(double score)
{
    const QString fixed = QString::number(score, 'f', 2);
    // A negative number brings its own minus from the formatting, so only the plus has to be
    // added.
    return score > 0 ? QLatin1Char('+') + fixed : fixed;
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
        // Any other tone string, the empty one included, ends here; the row's tone keeps its
        // default, Neutral.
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
    // Checked on opening and not when the row is built, so an item with an unusable address still
    // shows its headline and its click only logs a warning.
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
    , m_headline(new QLabel(this))
{
    setObjectName(QStringLiteral("NewsRow"));
    setToolTip(theme::plainToolTip(row.tooltip));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 4, 12, 4);
    line->setSpacing(8);

    setTone(m_time, Tone::Faint);
    setTone(m_symbol, Tone::Amber);
    // Minimum widths let the headlines of different rows start at the same x as long as the
    // symbols fit; a wider symbol pushes its own headline right.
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
    m_headline->setTextFormat(Qt::RichText);
    m_headline->setText(headlineHtml(row.headline));
    m_headline->setWordWrap(true);
    // With no text interaction the label leaves mouse presses to its parent, so a click on the
    // headline counts as a click on the row.
    m_headline->setTextInteractionFlags(Qt::NoTextInteraction);
    m_headline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_headline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    theme::setFont(m_headline, HEADLINE_PX);
    setTone(m_headline, Tone::Text);

    // One baseline: the small parts sit lower by the difference of the ascents.
    const int drop = QFontMetrics(theme::font(HEADLINE_PX)).ascent()
        - QFontMetrics(theme::font(META_PX)).ascent();
    for (QLabel* meta : { m_time, m_symbol, m_tone }) {
        // With ascents of 11 and 9, for example, drop is 2 and the small text starts 2 pixels
        // lower.
        meta->setContentsMargins(0, drop, 0, 0);
        line->addWidget(meta, 0, Qt::AlignTop);
    }
    line->addWidget(m_headline, 1, Qt::AlignTop);

    connect(this, &HoverRow::hoveredChanged, this,
        [this](bool hovered) { setTone(m_headline, hovered ? Tone::White : Tone::Text); });
    // Uses the row's own copy of the data, since the constructor's reference may be gone by the
    // time of a click.
    connect(this, &HoverRow::clicked, this, [this] { openArticle(m_row.url); });
}

NewsPanel::NewsPanel(const core::GatewayState& state, QString symbol, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_symbol(std::move(symbol))
    , m_column(new QVBoxLayout(this))
    , m_empty(theme::plainLabel(QStringLiteral("no headlines yet"), this))
{
    setObjectName(QStringLiteral("NewsPanel"));
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(0);
    m_empty->setObjectName(QStringLiteral("empty"));
    theme::setRole(m_empty, "muted");
    m_empty->setContentsMargins(10, 12, 10, 12);
    m_column->addWidget(m_empty);
    // The stretch takes the spare height below, which keeps the rows packed at the top.
    m_column->addStretch(1);
    // The state is held by reference and must outlive the panel.
    connect(&m_state, &core::GatewayState::newsChanged, this, &NewsPanel::rebuild);
    // The signal reports later changes only, so headlines already held are shown by this first
    // call.
    rebuild();
}

void NewsPanel::rebuild()
{
    for (NewsRowView* row : std::as_const(m_rows)) {
        m_column->removeWidget(row);
        // A row may be inside its own click handler when the list changes.
        row->hide();
        // Deletion waits for the event loop; until then the row is out of the layout and hidden,
        // so it takes no room beside its replacement.
        row->deleteLater();
    }
    m_rows.clear();
    const QList<core::NewsItem> shown = shownNews(m_state.news(), m_symbol);
    m_empty->setVisible(shown.isEmpty());
    int at = 0;
    for (const core::NewsItem& item : shown) {
        auto* row = new NewsRowView(newsRow(item), this);
        // Counting from 0 keeps the order of the items and puts every row above the empty line and
        // the stretch: two items give row, row, empty line, stretch.
        m_column->insertWidget(at++, row);
        m_rows.append(row);
    }
}

} // namespace verdanix::ui
