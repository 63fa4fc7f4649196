#pragma once

#include "components/functions/NewsList.h"
#include "lib/GatewayState.h"
#include "lib/records.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace verdanix::ui {

/// The items a panel shows: every item for the market view (empty symbol), else the items of
/// exactly that symbol; in the order of `news`.
QList<core::NewsItem> shownNews(const QList<core::NewsItem>& news, const QString& symbol);

/// Whether an article address may be opened: an absolute http or https URL with a host.
bool isOpenableUrl(const QUrl& url);
/// Opens an article in the system's browser when its address is a web address; any other is
/// refused and logged. Returns whether it was opened.
bool openArticle(const QString& url);

/// N: the headlines the terminal holds, market-wide or one symbol's, newest first; live
/// headlines show at the top as they arrive. It fetches nothing itself.
class NewsPanel final : public QWidget
{
    Q_OBJECT
public:
    NewsPanel(const core::GatewayState& state, QString symbol, QWidget* parent = nullptr);

    /// One widget for every headline: a panel at the cap holds 150, and a styled widget per
    /// row costs several kilobytes each.
    NewsList* list() const { return m_list; }
    const NewsModel& model() const { return m_model; }
    /// The "no headlines yet" line.
    QLabel* emptyLine() const { return m_empty; }

private:
    void sync();

    const core::GatewayState& m_state;
    QString m_symbol;
    NewsModel m_model;
    NewsList* m_list;
    QLabel* m_empty;
};

} // namespace verdanix::ui
