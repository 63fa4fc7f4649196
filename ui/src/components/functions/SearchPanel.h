#pragma once

#include "components/panel/HoverRow.h"
#include "lib/Debounce.h"
#include "lib/Error.h"
#include "lib/Latest.h"
#include "lib/records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace verdanix::ui {

/// The milliseconds the finder waits after the last keystroke before it searches.
inline constexpr int SEARCH_DEBOUNCE_MS = 220;

/// The finder's search state: the term searched for and the answer of the newest search. Only the
/// answer to the newest request counts; an older one that arrives late is dropped.
struct SearchState
{
    QString term;
    QList<core::SearchResult> results; ///< of the last finished search
    bool searching = false;
    std::optional<QString> error; ///< the failure of the last search ("" when it had no text)
    core::Latest latest; ///< of the requests

    /// Takes a settled term: the number of the request to send, or none when nothing is to be
    /// asked (the term is unchanged, or empty, which empties the list at once).
    std::optional<core::Latest::Token> takeTerm(const QString& term);
    /// Applies the answer to request `request`; false when a newer request has been made since.
    bool takeAnswer(
        core::Latest::Token request, const core::Result<QList<core::SearchResult>>& answer);
};

/// A status line of the finder.
struct SearchStatus
{
    QString text;
    bool error = false;
    bool operator==(const SearchStatus&) const = default;
};

/// The status lines that apply: a failure, "searching…", or the "no matches" line.
QList<SearchStatus> searchStatus(const SearchState& state);

/// The line that summons a hit: "7203.T GP".
QString summonLine(const core::SearchResult& hit, const QString& fn);

/// One hit: symbol, name, type, exchange and a DES button; a click on the row asks for the chart.
/// In a narrow panel the type and exchange go under the name, which is cut short with "…" last.
class SearchRowView final : public HoverRow
{
    Q_OBJECT
public:
    explicit SearchRowView(const core::SearchResult& hit, QWidget* parent = nullptr);
    const core::SearchResult& hit() const { return m_hit; }
    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* nameLabel() const { return m_name; }

signals:
    /// The user asked for `fn` ("GP" or "DES") of this hit.
    void functionRequested(const QString& fn);

public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideName();
    /// Places the parts for `width` (or only measures); returns the row's height.
    int place(int width, bool apply) const;
    /// The type and exchange with their gaps.
    int metaWidth() const;

    core::SearchResult m_hit;
    QLabel* m_symbol;
    QLabel* m_name;
    QLabel* m_type;
    QLabel* m_exchange;
    QPushButton* m_des;
};

/// SECF: finds securities by name or ticker. It searches 220 ms after the last keystroke, for the
/// trimmed input, and shows only the newest term's answer; a hit is requested as a command, not
/// opened here.
class SearchPanel final : public QWidget
{
    Q_OBJECT
public:
    /// `timer` (taken over) paces the search; a system timer when null.
    explicit SearchPanel(QWidget* parent = nullptr, core::Timer* timer = nullptr);

    QLineEdit* input() const { return m_input; }
    const SearchState& state() const { return m_state; }
    QList<SearchRowView*> rows() const { return m_rows; }
    friend struct TestAccess;

signals:
    /// A command line to send with the new-panel flag ("7203.T GP").
    void commandRequested(const QString& line);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void search(const QString& typed);
    void summonTop();
    void renderStatus();
    void renderRows();

    SearchState m_state;
    core::Debounce* m_debounce;
    QLineEdit* m_input;
    QVBoxLayout* m_statusBox;
    QVBoxLayout* m_rowsBox;
    QList<QLabel*> m_status;
    QList<SearchRowView*> m_rows;
    bool m_focused = false;
};

} // namespace verdanix::ui
