#pragma once

#include "api/ApiError.h"
#include "lib/gateway.h"
#include "lib/records.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace verdanix::api {

/// One table as a script reads it: the column titles and the rows, each value typed (numbers as
/// numbers, times as epoch ms, a missing value as null, text as text).
struct PanelTable
{
    QStringList columns;
    QList<QJsonArray> rows;
    int index = 0; ///< which of the panel's tables, top first
    int count = 1; ///< how many tables the panel shows
};

/// What the automation API may do to the running terminal, and nothing more: the server sees the
/// terminal only through this, so it runs against a fake one in tests. GUI thread only.
class TerminalPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    using Answer = std::function<void(ApiResult<core::CommandAck>)>;

    /// The user, display name, entitlements and connection state.
    virtual QJsonObject sessionInfo() const = 0;
    /// Runs one command line as the command bar does; `done` gets the gateway's acknowledgement,
    /// or the refusal when no session is live. `done` runs later, never from inside the call.
    virtual void command(const QString& line, bool newPanel, Answer done) = 0;
    /// Every current quote, in order of first arrival.
    virtual QList<core::Quote> quotes() const = 0;
    virtual std::optional<core::Quote> quote(const QString& symbol) const = 0;
    /// One record per panel: id, fn, symbol, range, title, window, linkColor (the link colour's
    /// name, "blue", …, or null when the panel is not linked).
    virtual QJsonArray panels() const = 0;
    /// The panel's table number `index` (0: the first, as Ctrl+Shift+C copies it), of those it
    /// shows top to bottom.
    virtual ApiResult<PanelTable> table(const QString& panelId, int index) const = 0;
    /// The chart of a panel as drawn, at the screen's device pixel ratio.
    virtual ApiResult<QImage> chartImage(const QString& panelId) const = 0;

signals:
    /// The quote of `symbol` changed (or went).
    void quoteChanged(const QString& symbol);
    /// An alert fired: symbol, op, threshold, price, ts, ruleId.
    void alertFired(const QJsonObject& alert);
    /// A line was written to the command log (again, when it repeats).
    void logWritten(const QString& line);
};

} // namespace verdanix::api
