#pragma once

#include "components/frame/Completion.h"

#include <QFrame>
#include <QList>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace verdanix::ui {

/// The list of completions under the command bar: one row per offer (the text in amber, what it
/// is in muted grey), the current row highlighted, and a status line under them ("searching…",
/// a failure). It is a window of its own that never takes the keyboard focus: the bar keeps it
/// and steers the list.
class CompletionPopup final : public QFrame
{
    Q_OBJECT
public:
    /// Rows shown at once; the list scrolls beyond.
    static constexpr int MAX_VISIBLE_ROWS = 10;

    explicit CompletionPopup(QWidget* parent = nullptr);

    /// Shows `completions`; the current row stays on the same text while it is still offered,
    /// else it is the first. `status` (plain text, empty for none) goes under the rows, in red
    /// when `failed`.
    void setCompletions(
        const QList<Completion>& completions, const QString& status = {}, bool failed = false);
    const QList<Completion>& completions() const { return m_completions; }
    friend struct TestAccess;
    std::optional<Completion> current() const;
    /// Moves the current row by `delta`, stopping at either end.
    void moveCurrent(int delta);

    /// Sizes the popup to its rows and places it under `anchor` (global coordinates), as wide as
    /// it, or above it when the screen has no room below.
    void placeAt(const QRect& anchor);

signals:
    /// A row was clicked.
    void activated(int row);

private:
    void setCurrent(int row);

    QList<Completion> m_completions;
    QList<QWidget*> m_rowWidgets;
    int m_current = -1;
    QScrollArea* m_scroll;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rows;
    QLabel* m_status;
};

} // namespace verdanix::ui
