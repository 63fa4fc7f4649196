/*
 * Shows one symbol's headlines, or the whole market's, and opens a clicked one in the browser. The
 * gateway state owns the items: each change signal makes the panel filter them again and hand the
 * result to its model, which updates the list view row by row. A click travels back from the list
 * as a row number, is looked up in the model for its address and must pass the web-address check
 * before the desktop gets it.
 */
#include "components/functions/NewsPanel.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <utility>

Q_LOGGING_CATEGORY(lcNews, "verdanix.news")

namespace verdanix::ui {

QList<core::NewsItem> shownNews(const QList<core::NewsItem>& news, const QString& symbol)
{
    if (symbol.isEmpty())
        return news;
    // The match is exact and case-sensitive, so market-wide items, whose symbol is empty, don't
    // appear in a symbol's panel.
    QList<core::NewsItem> shown;
    for (const core::NewsItem& item : news)
        if (item.symbol == symbol)
            shown.append(item);
    return shown;
}

bool isOpenableUrl(const QUrl& url)
{
    // A relative address has an empty scheme and fails here, as do file and mailto links.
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

NewsPanel::NewsPanel(const core::GatewayState& state, QString symbol, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_symbol(std::move(symbol))
    , m_list(new NewsList(&m_model, this))
    , m_empty(theme::plainLabel(QStringLiteral("no headlines yet"), this))
{
    setObjectName(QStringLiteral("NewsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list->setAccessibleName(
        (m_symbol.isEmpty() ? QStringLiteral("market") : m_symbol) + QStringLiteral(" headlines"));
    m_empty->setObjectName(QStringLiteral("empty"));
    theme::setRole(m_empty, "muted");
    // Padded by a layout: the style sheet resets a label's own margins when it polishes it.
    auto* note = new QVBoxLayout;
    note->setContentsMargins(style::EMPTY_NOTE + style::BODY);
    note->addWidget(m_empty, 0, Qt::AlignTop);
    column->addLayout(note);
    column->addWidget(m_list, 1);
    connect(m_list, &NewsList::rowClicked, this,
        [this](int row) { openArticle(m_model.entry(row).row().url); });
    connect(&m_state, &core::GatewayState::newsChanged, this, &NewsPanel::sync);
    // The signal reports only later changes, so the headlines already held are loaded here.
    sync();
}

void NewsPanel::sync()
{
    m_model.sync(shownNews(m_state.news(), m_symbol));
    const bool empty = m_model.rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

} // namespace verdanix::ui
