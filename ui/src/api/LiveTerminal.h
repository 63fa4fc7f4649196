#pragma once

#include "api/TerminalPort.h"

#include <QPointer>

#include <deque>
#include <optional>

namespace verdanix::ui {
class App;
class Terminal;
} // namespace verdanix::ui

namespace verdanix::api {

/// The lines written to a log (newest first, with a repeat count per line) between two looks at
/// it, oldest first: a line written N times is there N times.
QStringList freshLogLines(const QStringList& seen, const QList<int>& seenRepeats,
    const QStringList& log, const QList<int>& repeats);

/// The terminal port over the running application: it follows the App from session to session
/// (signed out, every request that needs a session is refused) and reaches the gateway client,
/// the workspace's panels and the market monitor. GUI thread only.
class LiveTerminal final : public TerminalPort
{
    Q_OBJECT
public:
    /// The id of the market monitor among the panels.
    static constexpr char MONITOR_ID[] = "monitor";
    /// A command whose acknowledgement takes longer is answered with an error.
    static constexpr int COMMAND_TIMEOUT_MS = 10000;

    explicit LiveTerminal(ui::App& app, QObject* parent = nullptr);
    ~LiveTerminal() override;

    QJsonObject sessionInfo() const override;
    void command(const QString& line, bool newPanel, Answer done) override;
    QList<core::Quote> quotes() const override;
    std::optional<core::Quote> quote(const QString& symbol) const override;
    QJsonArray panels() const override;
    ApiResult<PanelTable> table(const QString& panelId, int index) const override;
    ApiResult<QImage> chartImage(const QString& panelId) const override;

    /// The marker in front of a command that came through the API, in the command log.
    static QString logMarker() { return QStringLiteral("⌁ "); }

private:
    struct Pending
    {
        int seq = 0;
        QString line;
        Answer done;
    };

    void attach();
    void onAck(const core::CommandAck& ack);
    void onAlerts();
    void onLog();
    /// Answers every command still waiting with `message`.
    void failPending(const QString& message);
    void later(Answer done, ApiResult<core::CommandAck> result);
    ui::Terminal* terminal() const;
    /// The widget a panel's content lives in, the monitor's included; null for an unknown id.
    QWidget* scopeOf(const QString& panelId) const;

    QPointer<ui::App> m_app;
    QPointer<core::Gateway> m_gateway;
    std::deque<Pending> m_pending;
    int m_seq = 0;
    std::optional<core::AlertFireItem> m_lastAlert;
    /// The log as last seen, newest first, with the repeat count of each line.
    QStringList m_seenLog;
    QList<int> m_seenRepeats;
};

} // namespace verdanix::api
