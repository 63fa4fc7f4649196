#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QMenu;
class QWidget;

namespace verdanix::ui {

/// The records of a table model as shown: the header titles, then every row's display texts.
QList<QStringList> modelRecords(const QAbstractItemModel& model);

/// Offers what a view shows as comma-separated values: its context menu holds "Copy as CSV"
/// (also Ctrl+Shift+C while the view is the one in focus, see copyFocused) and "Export CSV…",
/// which saves the same text to a file chosen in a file dialog. Owned by the view.
class CsvExport final : public QObject
{
    Q_OBJECT
public:
    using Records = std::function<QList<QStringList>()>;
    /// `records` gives the header row and the rows as shown; `name` is the suggested file name
    /// without its extension.
    CsvExport(QWidget* view, Records records, QString name);

    QWidget* view() const { return m_view; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    /// The header row and the rows as shown, the records text() is made of.
    QList<QStringList> records() const { return m_records ? m_records() : QList<QStringList>(); }
    /// The whole text, header first, in RFC 4180 form.
    QString text() const;
    /// Puts text() on the clipboard.
    void copy() const;
    /// Writes text() to `path` in one piece (nothing is left half written); false with the
    /// reason in `error` on failure.
    bool save(const QString& path, QString* error = nullptr) const;
    /// Asks for a file and saves there; a failed write is logged and shown in a message box.
    void exportWithDialog();
    /// Where the dialog starts: the user's documents folder, or the home folder when there is
    /// none.
    static QString startFolder();
    /// The view's context menu: "Copy as CSV", "Export CSV…".
    QMenu* makeMenu(QWidget* parent);

    /// The export of the view a user means: inside the panel or view holding the focus (a
    /// widget marked with markScope), else inside `fallbackScope()`, e.g. the focused panel
    /// when the focus sits in the command bar. Null when there is none.
    static CsvExport* forFocus();
    /// Marks `scope` as one view or panel: Ctrl+Shift+C inside it copies its first visible table.
    static void markScope(QWidget* scope);
    /// Where Ctrl+Shift+C looks when the focus is in no marked scope.
    static void setFallbackScope(std::function<QWidget*()> scope);
    /// Copies forFocus(); returns whether there was one.
    static bool copyFocused();

signals:
    /// A save failed, with the reason shown to the user.
    void saveFailed(const QString& reason);

private:
    QPointer<QWidget> m_view;
    Records m_records;
    QString m_name;
};

} // namespace verdanix::ui
