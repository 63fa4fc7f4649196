#pragma once

// The views' children that only tests reach: the production headers name this struct a friend
// and keep no accessor for them.

#include "chart/Decimation.h"
#include "components/frame/AlertToasts.h"
#include "components/frame/ChatPanel.h"
#include "components/frame/CompletionPopup.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/UpdatePrompt.h"
#include "components/frame/Workspace.h"
#include "components/frame/WorkspaceStrip.h"
#include "components/functions/AdminPanel.h"
#include "components/functions/AlertsPanel.h"
#include "components/functions/CommoditiesPanel.h"
#include "components/functions/ComparePanel.h"
#include "components/functions/EventsPanel.h"
#include "components/functions/FeedChips.h"
#include "components/functions/GpHead.h"
#include "components/functions/GpPanel.h"
#include "components/functions/NewsPanel.h"
#include "components/functions/OptionsMonitor.h"
#include "components/functions/PortfolioPanel.h"
#include "components/functions/RiskPanel.h"
#include "components/functions/ScreenerPanel.h"
#include "components/functions/SearchPanel.h"
#include "components/functions/StudyEditor.h"
#include "components/functions/WatchManager.h"
#include "components/panel/DataTable.h"
#include "components/panel/PanelFrame.h"

namespace verdanix::ui {

struct TestAccess
{
    // ColumnCache
    /// Grid columns the cache has made since it was constructed.
    static qint64 madeColumns(const chart::ColumnCache& o) { return o.m_made; }
    // AlertToasts
    /// The layer under the toasts that draws their shadows (null without a parent).
    static QWidget* shadowLayer(const AlertToasts& o) { return o.m_shadows; }
    // ChatPanel
    static bool hasUnread(const RailEntry& o) { return o.m_unread; }
    static QLineEdit* messageField(const ChatPanel& o) { return o.m_message; }
    static QLineEdit* channelField(const ChatPanel& o) { return o.m_newChannel; }
    // CompletionPopup
    /// The current row, -1 when there are none.
    static int currentRow(const CompletionPopup& o) { return o.m_current; }
    static QList<QWidget*> rowWidgets(const CompletionPopup& o) { return o.m_rowWidgets; }
    static QLabel* statusLabel(const CompletionPopup& o) { return o.m_status; }
    // Login
    static QLineEdit* usernameField(const Login& o) { return o.m_username; }
    static QLineEdit* displayField(const Login& o) { return o.m_display; }
    static QLineEdit* passwordField(const Login& o) { return o.m_password; }
    static QPushButton* submitButton(const Login& o) { return o.m_submit; }
    static QLabel* errorLabel(const Login& o) { return o.m_error; }
    // Terminal
    static CommandBar* commandBar(const Terminal& o) { return o.m_commandBar; }
    static CommandLog* commandLog(const Terminal& o) { return o.m_log; }
    static QLabel* chatTitleLabel(const Terminal& o) { return o.m_chatTitle; }
    // TopBar
    static QLabel* onlineCount(const TopBar& o) { return o.m_online; }
    static QPushButton* logoutButton(const TopBar& o) { return o.m_logout; }
    // UpdatePrompt
    static UpdateProgressLine* progressLine(const UpdatePrompt& o) { return o.m_progress; }
    // Workspace
    /// How many times a view was mounted (a rebuild mounts anew).
    static int mounts(const FnRenderer& o) { return o.m_mounts; }
    // WorkspaceStrip
    static QPushButton* addButton(const WorkspaceStrip& o) { return o.m_add; }
    // AdminPanel
    static QLabel* handleLabel(const AdminSection& o) { return o.m_handle; }
    static QLabel* countLabel(const AdminSection& o) { return o.m_count; }
    /// The feed chips: one label and one revoke button per code.
    static FeedChips* feedChips(const AdminSection& o) { return o.m_feeds; }
    static QList<QPushButton*> revokeButtons(const AdminSection& o) { return o.m_feeds->crosses(); }
    static QLabel* noFeedsLine(const AdminSection& o) { return o.m_noFeeds; }
    static QList<QPushButton*> grantChips(const AdminSection& o) { return o.m_grantChips; }
    static QPushButton* grantButton(const AdminSection& o) { return o.m_grant; }
    // AlertsPanel
    static Chips* opChips(const AlertsPanel& o) { return o.m_ops; }
    static QPushButton* armButton(const AlertsPanel& o) { return o.m_arm; }
    // CommoditiesPanel
    static QLabel* unavailableLine(const CommoditiesPanel& o) { return o.m_unavailable; }
    // ComparePanel
    static bool isLog(const ComparePanel& o) { return o.m_log; }
    static Chip* logChip(const ComparePanel& o) { return o.m_logChip; }
    // EventsPanel
    static Strip* nextEvents(const EventsPanel& o) { return o.m_next; }
    static QLabel* noCoverage(const EventsPanel& o) { return o.m_noCoverage; }
    static Strip* consensus(const EventsPanel& o) { return o.m_consensus; }
    static RatingBar* ratingBar(const EventsPanel& o) { return o.m_bar; }
    static QLabel* noEarnings(const EventsPanel& o) { return o.m_noEarnings; }
    // GpHead
    /// The chips that open the chart-type and the scale menus.
    static Chip* typeChip(const GpHead& o) { return o.m_type; }
    static Chip* scaleChip(const GpHead& o) { return o.m_scale; }
    // GpPanel
    static chart::SeriesId volumeSeries(const Chart& o) { return o.m_volume; }
    static Chips* studyChips(const Chart& o) { return o.m_studyChips; }
    /// The series of a service study ("SMA", "EMA", …); 0 while it has none.
    static chart::SeriesId studySeries(const Chart& o, const QString& key)
    {
        return o.m_study.value(key);
    }
    // NewsPanel
    /// Where the list paints the time, symbol, tone glyph and headline of `row`, in its viewport.
    static NewsEntry::Parts newsParts(const NewsList& list, int row)
    {
        const QRect at = list.rowRect(list.model()->index(row, 0));
        NewsEntry::Parts parts = list.newsModel()->entry(row).parts(at.width(), true);
        for (QRect* part : { &parts.time, &parts.symbol, &parts.tone, &parts.headline })
            part->translate(at.topLeft());
        return parts;
    }
    // OptionsMonitor
    /// The chosen expiry in epoch seconds; none means the nearest.
    static std::optional<qint64> chosenExpiry(const OptionsMonitor& o) { return o.m_expirySecs; }
    // PortfolioPanel
    static QPushButton* setButton(const PortfolioPanel& o) { return o.m_set; }
    // RiskPanel
    static QLabel* decompositionTitle(const RiskPanel& o) { return o.m_decompositionTitle; }
    static QLabel* noOverlapLine(const RiskPanel& o) { return o.m_noOverlap; }
    static DataTable* varTable(const RiskPanel& o) { return o.m_varTable; }
    static DataTable* positionTable(const RiskPanel& o) { return o.m_positions; }
    static Hint* droppedHint(const RiskPanel& o) { return o.m_dropped; }
    static Hint* closingHint(const RiskPanel& o) { return o.m_closing; }
    // ScreenerPanel
    static QLineEdit* minReturnField(const ScreenerPanel& o) { return o.m_minRet; }
    static QLineEdit* maxVolField(const ScreenerPanel& o) { return o.m_maxVol; }
    static QLineEdit* minMarginField(const ScreenerPanel& o) { return o.m_minMargin; }
    // SearchPanel
    static QList<QLabel*> statusLabels(const SearchPanel& o) { return o.m_status; }
    // StudyEditor
    static const QList<QDoubleSpinBox*>& boxes(const StudyEditor& o) { return o.m_boxes; }
    // WatchManager
    static QLabel* watchingLabel(const WatchManager& o) { return o.m_watching; }
    /// One per watched symbol: its remove button (the symbol label beside it).
    static QList<QPushButton*> removeButtons(const WatchManager& o) { return o.m_removes; }
    static QLabel* quickAddLabel(const WatchManager& o) { return o.m_quickLabel; }
    static QList<QPushButton*> quickAddChips(const WatchManager& o) { return o.m_chips; }
    // The kit
    /// The loading or error line of a panel frame.
    static QLabel* statusLine(const PanelFrame& o) { return o.m_status; }
    /// "Copy as CSV" and "Export CSV…" of a table.
    static CsvExport* csvExport(const DataTable& o) { return o.m_csv; }
    static TableHeader* tableHeader(const DataTable& o) { return o.m_header; }
};

} // namespace verdanix::ui
