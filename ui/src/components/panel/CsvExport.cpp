/*
 * Lets a table view's records be copied as CSV or saved to a file, from a context menu or with
 * Ctrl+Shift+C. An exporter is a child of its view, and copy and save both take their content from
 * text(). The key is caught by a single application-wide filter, which looks upwards from the
 * focused widget for a marked scope and copies the first visible view inside it. Without a marked
 * scope around the focus, the fallback scope is searched instead.
 */
#include "components/panel/CsvExport.h"

#include "lib/csv.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

namespace verdanix::ui {

namespace {

// Dynamic property that markScope sets and forFocus looks for.
const char* const SCOPE_PROPERTY = "verdanixCsvScope";

// A static inside the function is built on first use, so callers do not depend on the order in
// which globals are initialised.
std::function<QWidget*()>& fallbackScope()
{
    static std::function<QWidget*()> scope;
    return scope;
}

CsvExport* firstShownIn(QWidget* scope)
{
    if (!scope)
        return nullptr;
    // Exporters are children of their views, so the search through the scope's descendants finds
    // them; views that are gone or hidden are passed over.
    for (CsvExport* csv : scope->findChildren<CsvExport*>()) {
        if (csv->view() && csv->view()->isVisible())
            return csv;
    }
    return nullptr;
}

// Ctrl and Shift must be the only modifiers, so adding Alt does not match; the keypad flag is
// ignored.
bool isCopyKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_C
        && (key->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
}

// Ctrl+Shift+C belongs to whichever table the user means, in whichever window: one filter for the
// whole application instead of a shortcut per table, which would be ambiguous with two tables in
// one window and deaf in a window of its own.
class CopyKey final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Holding the keys down copies once, as repeats are not handled here.
        if (!isCopyKey(key) || key->isAutoRepeat())
            return false;
        // True consumes the key press; without a table to copy, false lets it go on to the widget.
        return CsvExport::copyFocused();
    }
};

void installCopyKey()
{
    // Each exporter calls this, but only the first installs a filter. The filter belongs to the
    // application, and the QPointer becomes null with it, so a later application object gets its
    // own.
    static QPointer<CopyKey> filter;
    if (filter || !qApp)
        return;
    filter = new CopyKey(qApp);
    qApp->installEventFilter(filter);
}

} // namespace

QList<QStringList> modelRecords(const QAbstractItemModel& model)
{
    QList<QStringList> records;
    QStringList header;
    for (int column = 0; column < model.columnCount(); ++column)
        header << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The titles are the first record, so a model without rows still gives one; 3 rows of 2
    // columns give 4 records of 2 fields.
    records << header;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList record;
        for (int column = 0; column < model.columnCount(); ++column)
            record << model.data(model.index(row, column), Qt::DisplayRole).toString();
        records << record;
    }
    return records;
}

CsvExport::CsvExport(QWidget* view, Records records, QString name)
    : QObject(view)
    , m_view(view)
    , m_records(std::move(records))
    , m_name(std::move(name))
{
    installCopyKey();
    // The signal connected below is only emitted under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        if (!m_view)
            return;
        // A scroll area reports the position in its viewport.
        auto* area = qobject_cast<QAbstractScrollArea*>(m_view.data());
        const QPoint global = area ? area->viewport()->mapToGlobal(pos) : m_view->mapToGlobal(pos);
        QMenu* menu = makeMenu(m_view);
        // Each request builds a new menu, and popup returns while it is still open, so it has to
        // delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    });
}

QString CsvExport::text() const { return core::toCsv(records()); }

void CsvExport::copy() const { QApplication::clipboard()->setText(text()); }

bool CsvExport::save(const QString& path, QString* error) const
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(path);
    const QByteArray bytes = text().toUtf8();
    // The steps stop at the first failure, and a short write counts as one. The length compared is
    // that of the UTF-8 bytes, not of the characters.
    const bool ok
        = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

QString CsvExport::startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder that does not exist would open the dialog in the process's working folder.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void CsvExport::exportWithDialog()
{
    if (!m_view)
        return;
    const QString folder = startFolder();
    const QString path = QFileDialog::getSaveFileName(m_view, QStringLiteral("Export CSV"),
        QDir(folder).filePath(m_name + QStringLiteral(".csv")),
        QStringLiteral("CSV files (*.csv);;All files (*)"));
    // An empty path means that the user cancelled, which is not reported as a failure.
    if (path.isEmpty())
        return;
    QString error;
    if (save(path, &error))
        return;
    const QString reason = QStringLiteral("Could not save %1: %2").arg(path, error);
    qWarning("csv: %s", qPrintable(reason));
    // Sent before the message box, which blocks until it is closed.
    emit saveFailed(reason);
    if (m_view)
        QMessageBox::warning(m_view, QStringLiteral("Export CSV"), reason);
}

QMenu* CsvExport::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(QStringLiteral("Copy as CSV"), this, &CsvExport::copy);
    // Has to name the keys that isCopyKey accepts; the application filter handles them when no
    // menu is open.
    copyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    menu->addAction(QStringLiteral("Export CSV…"), this, &CsvExport::exportWithDialog);
    return menu;
}

CsvExport* CsvExport::forFocus()
{
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        // The nearest marked ancestor decides: if it shows no table the result is null, and
        // neither outer scopes nor the fallback are tried.
        if (w->property(SCOPE_PROPERTY).toBool())
            return firstShownIn(w);
    }
    // The first call fetches the stored function and the second runs it; an unset function gives
    // null, and firstShownIn accepts a null scope.
    return fallbackScope() ? firstShownIn(fallbackScope()()) : nullptr;
}

void CsvExport::markScope(QWidget* scope) { scope->setProperty(SCOPE_PROPERTY, true); }

void CsvExport::setFallbackScope(std::function<QWidget*()> scope)
{
    fallbackScope() = std::move(scope);
}

bool CsvExport::copyFocused()
{
    CsvExport* csv = forFocus();
    if (!csv)
        return false;
    csv->copy();
    return true;
}

} // namespace verdanix::ui
