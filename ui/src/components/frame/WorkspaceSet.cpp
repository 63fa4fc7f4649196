/*
 * Keeps the list of named workspaces and moves layouts between the dock, the service and files.
 * Opening another workspace first saves the one on screen, unless that is still loading or was
 * deleted, then open() empties the dock and fills it from a given document or a fetched one.
 * Names, limits and files are checked before anything changes and a refusal is returned as text;
 * what the service refuses comes back later through reportFailure(). The order matters throughout,
 * because save() stores whatever the dock holds under whatever m_current says.
 */
#include "Workspace.h"

#include "components/frame/WorkspaceStrip.h"
#include "dock/LayoutError.h"
#include "dock/LayoutSerializer.h"
#include "lib/api.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonDocument>
#include <QKeySequence>
#include <QSaveFile>
#include <QShortcut>
#include <QTimer>

namespace verdanix::ui {

namespace {
constexpr int MAX_NAME_CHARS = 40;
constexpr int SWITCH_KEYS = 9;
// An imported file is a layout document, not more: the service takes no larger one.
constexpr qint64 MAX_IMPORT_BYTES = 1 << 20;

/// A name for an imported file: its base name with what a name may not hold turned to blanks,
/// "imported" when nothing is left.
QString nameFromFile(const QString& path)
{
    QString name = QFileInfo(path).completeBaseName();
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char(' ');
    }
    // Cut to 37 characters, which leaves three for the number importWorkspace() may add (" 2", "
    // 12") within the limit of 40; the last trim drops a blank the cut left at the end.
    name = name.simplified().left(MAX_NAME_CHARS - 3).trimmed();
    return name.isEmpty() ? QStringLiteral("imported") : name;
}
} // namespace

QString workspaceNameProblem(const QString& name)
{
    if (name.isEmpty() || name.size() > MAX_NAME_CHARS)
        return QStringLiteral("a workspace name has 1 to %1 characters").arg(MAX_NAME_CHARS);
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            return QStringLiteral("a workspace name has letters, digits, blanks, \"-\" and \"_\" "
                                  "only, not \"%1\"")
                .arg(c);
    }
    if (name.trimmed().isEmpty())
        return QStringLiteral("a workspace name is not only blanks");
    return {};
}

void Workspace::connectWorkspaces()
{
    m_names << m_current;
    connect(m_strip, &WorkspaceStrip::switchRequested, this, &Workspace::switchTo);
    connect(m_strip, &WorkspaceStrip::addRequested, this, &Workspace::askForNewWorkspace);
    for (int i = 1; i <= SWITCH_KEYS; ++i) {
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + i)), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, i] {
            // The position is looked up when the key is pressed, so the keys follow the list as it
            // changes; Ctrl+Alt+3 with two workspaces does nothing.
            if (i <= m_names.size())
                switchTo(m_names.at(i - 1));
        });
    }
    listChanged();
    fetchList();
}

void Workspace::fetchList()
{
    core::fetchWorkspaces(this, [this](core::Result<QList<core::WorkspaceInfo>> list) {
        if (!list)
            return;
        QStringList names;
        for (const core::WorkspaceInfo& info : *list)
            names << info.name;
        // The current one is listed even before its first save.
        if (!names.contains(m_current))
            names.prepend(m_current);
        // Names made here while the request was under way are kept, after the service's own: with
        // "main" current, [main, A] here and [main, B] there give [main, B, A].
        for (const QString& name : std::as_const(m_names)) {
            if (!names.contains(name))
                names << name;
        }
        m_names = names;
        listChanged();
    });
}

void Workspace::listChanged()
{
    m_strip->setWorkspaces(m_names, m_current);
    emit workspacesChanged();
}

QJsonObject Workspace::document() const
{
    return { { QStringLiteral("v"), LAYOUT_V },
        { QStringLiteral("dock"), m_dock ? QJsonValue(m_dock->toJSON()) : QJsonValue() } };
}

void Workspace::saveAs(const QString& name, const QJsonObject& doc)
{
    // duplicateWorkspace() relies on this to list the copy it makes from the screen.
    if (!m_names.contains(name)) {
        m_names << name;
        listChanged();
    }
    auto done = [this, name](core::Result<void> saved) {
        if (saved)
            return;
        // The one layout of the terminal keeps its words; another names its workspace.
        const QString what = name == MAIN_WORKSPACE
            ? QStringLiteral("layout not saved: ")
            : QStringLiteral("workspace %1 not saved: ").arg(name);
        m_gateway.reportFailure(what + saved.error().message);
    };
    // "main" goes where terminals with a single layout keep it.
    if (name == MAIN_WORKSPACE)
        core::saveWorkspace(this, doc, std::move(done));
    else
        core::saveNamedWorkspace(this, name, doc, std::move(done));
}

void Workspace::open(const QString& name, const std::optional<QJsonObject>& doc)
{
    if (!m_dock || m_dock->isDisposed())
        return;
    // A save still pending would run under the new m_current and store the wrong panels in that
    // workspace.
    m_saveTimer.stop();
    // Set before the dock is cleared, so that the layout changes this causes schedule no save.
    m_switching = true;
    m_current = name;
    // Read before clear(), which takes the focused widget away with its panel.
    const QWidget* focus = QApplication::focusWidget();
    const bool focusInPanel = focus && m_dock->isAncestorOf(focus);
    m_dock->clear();
    // Qt hands the focus of a panel that goes to the next widget in the chain, anywhere.
    if (focusInPanel)
        emit focusHomeRequested();
    listChanged();
    // From here on the answer to any earlier load, the one begun at creation included, is no
    // longer the newest and is dropped.
    const core::Latest::Token token = m_loads.issue();
    // Ends the switch one turn later, as restore() does with its own mark: the dock announces a
    // restored layout at the end of this turn, and that must not count as a change.
    const auto settle = [this] { QTimer::singleShot(0, this, [this] { m_switching = false; }); };
    if (doc) {
        restore(QJsonValue(*doc));
        settle();
        return;
    }
    auto apply = [this, token, name, settle](core::Result<std::optional<QJsonValue>> stored) {
        // A later open() has taken over; m_switching is left for that one to end.
        if (!m_loads.isNewest(token))
            return;
        if (stored)
            restore(*stored);
        else
            m_gateway.reportFailure(
                QStringLiteral("workspace %1 not loaded: %2").arg(name, stored.error().message));
        settle();
    };
    if (name == MAIN_WORKSPACE)
        core::fetchWorkspace(this, std::move(apply));
    else
        core::fetchNamedWorkspace(this, name, std::move(apply));
}

void Workspace::switchTo(const QString& name)
{
    if (name == m_current || !m_names.contains(name) || !m_dock || m_dock->isDisposed())
        return;
    // While the current one is still loading there is nothing of the user's to keep yet.
    if (!m_switching)
        save();
    // Only now may the dock be emptied: save() has already composed its document from the panels.
    open(name);
}

QString Workspace::refuseNewName(const QString& name) const
{
    if (const QString problem = workspaceNameProblem(name); !problem.isEmpty())
        return problem;
    if (m_names.contains(name))
        return QStringLiteral("there is a workspace \"%1\" already").arg(name);
    // Counts the workspaces there are before the new one: with 19 a twentieth is made, with 20 it
    // is refused.
    if (m_names.size() >= MAX_WORKSPACES)
        return QStringLiteral("at most %1 workspaces; delete one first").arg(MAX_WORKSPACES);
    return {};
}

QString Workspace::newWorkspace(const QString& name)
{
    if (const QString refused = refuseNewName(name); !refused.isEmpty())
        return refused;
    if (!m_switching)
        save();
    // Listed before open(), which shows the list in the strip.
    m_names << name;
    // An empty document given here spares a fetch; restore() ignores it for want of a version, and
    // the dock stays empty.
    open(name, QJsonObject {});
    // Stored at once, empty, so it is listed wherever the user signs in next.
    saveAs(name, document());
    return {};
}

QString Workspace::renameWorkspace(const QString& from, const QString& to)
{
    if (!m_names.contains(from))
        return QStringLiteral("there is no workspace \"%1\"").arg(from);
    if (from == to)
        return {};
    if (const QString problem = workspaceNameProblem(to); !problem.isEmpty())
        return problem;
    // refuseNewName() would not do here: a renaming adds no workspace, so it must still work when
    // the list is full.
    if (m_names.contains(to))
        return QStringLiteral("there is a workspace \"%1\" already").arg(to);
    // The service knows no renaming: the layout is saved under the new name, then the old goes.
    const auto moveOver = [this, from, to](const QJsonObject& doc) {
        saveAs(to, doc);
        core::deleteNamedWorkspace(this, from, [this, from](core::Result<void> gone) {
            if (!gone)
                m_gateway.reportFailure(
                    QStringLiteral("workspace %1 not removed: %2").arg(from, gone.error().message));
        });
    };
    // Replaced in place, so the workspace keeps its position in the strip and its shortcut key.
    m_names[m_names.indexOf(from)] = to;
    if (from == m_current) {
        // The pending save is not needed, since moveOver() stores the panels as they are now under
        // the new name.
        m_saveTimer.stop();
        m_current = to;
        listChanged();
        moveOver(document());
        return {};
    }
    listChanged();
    core::fetchNamedWorkspace(
        this, from, [moveOver](core::Result<std::optional<QJsonValue>> stored) {
            if (stored && *stored)
                moveOver((*stored)->toObject());
        });
    return {};
}

QString Workspace::duplicateWorkspace(const QString& from, const QString& to)
{
    if (!m_names.contains(from))
        return QStringLiteral("there is no workspace \"%1\"").arg(from);
    if (const QString refused = refuseNewName(to); !refused.isEmpty())
        return refused;
    // During a switch the dock does not hold the layout yet, so the copy is then made from the
    // stored one, as for a workspace that is not on screen.
    if (from == m_current && !m_switching) {
        save();
        // The copy shows what is on screen: it only takes the new name.
        m_current = to;
        saveAs(to, document());
        listChanged();
        return {};
    }
    core::fetchNamedWorkspace(
        this, from, [this, to](core::Result<std::optional<QJsonValue>> stored) {
            if (!stored) {
                m_gateway.reportFailure(
                    QStringLiteral("workspace %1 not made: %2").arg(to, stored.error().message));
                return;
            }
            // A workspace with nothing stored gives an empty copy.
            const QJsonObject doc = *stored ? (*stored)->toObject() : QJsonObject {};
            if (!m_switching)
                save();
            m_names << to;
            open(to, doc);
            saveAs(to, doc);
        });
    return {};
}

QString Workspace::deleteWorkspace(const QString& name)
{
    if (!m_names.contains(name))
        return QStringLiteral("there is no workspace \"%1\"").arg(name);
    core::deleteNamedWorkspace(this, name, [this, name](core::Result<void> gone) {
        if (!gone)
            m_gateway.reportFailure(
                QStringLiteral("workspace %1 not removed: %2").arg(name, gone.error().message));
    });
    m_names.removeAll(name);
    if (name != m_current) {
        listChanged();
        return {};
    }
    // The workspace on screen went: the first one left opens, unsaved, or an empty "main".
    if (m_names.isEmpty()) {
        m_names << MAIN_WORKSPACE;
        open(MAIN_WORKSPACE, QJsonObject {});
    } else {
        // Not switchTo(), which would save the panels on screen first and so store the deleted
        // workspace again.
        open(m_names.first());
    }
    return {};
}

QString Workspace::exportWorkspace(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was. Errors while writing also surface there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 not written: %2").arg(path, file.errorString());
    file.write(QJsonDocument(document()).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return QStringLiteral("%1 not written: %2").arg(path, file.errorString());
    return {};
}

QString Workspace::importWorkspace(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 not read: %2").arg(path, file.errorString());
    // Checked before readAll(), so that a huge file is never loaded; exactly 1048576 bytes still
    // pass.
    if (file.size() > MAX_IMPORT_BYTES)
        return QStringLiteral("%1 is larger than a layout may be").arg(path);
    QJsonParseError parse {};
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("%1 is no JSON: %2").arg(path, parse.errorString());
    const QJsonObject doc = json.object();
    if (!json.isObject() || doc.value(QLatin1String("v")) != QJsonValue(LAYOUT_V)
        || !doc.value(QLatin1String("dock")).isObject())
        return QStringLiteral("%1 is no workspace of this terminal (version %2 with a layout)")
            .arg(path)
            .arg(LAYOUT_V);
    // Parsed into a model apart from the dock, only to check it: restore() would answer a bad
    // layout by clearing the dock, without a reason and after the switch.
    try {
        const dock::LayoutModel model = dock::parseLayout(doc.value(QLatin1String("dock")));
        for (const QString& id : model.panelIds()) {
            // Thrown to the handler just below, so that a foreign panel is refused in the same
            // words as a broken layout.
            if (model.panel(id)->component != QLatin1String("fn"))
                throw dock::LayoutError(
                    QStringLiteral("panel \"%1\" is of no kind this terminal shows").arg(id));
        }
    } catch (const dock::LayoutError& error) {
        return QStringLiteral("%1 is no usable layout: %2").arg(path, error.message());
    }
    const QString base = nameFromFile(path);
    QString name = base;
    // Numbers a taken name from 2 on: with "desk" and "desk 2" present, desk.json opens as "desk
    // 3".
    for (int n = 2; m_names.contains(name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n);
    // The name is well formed and free by now, so what this still refuses is one workspace too
    // many.
    if (const QString refused = refuseNewName(name); !refused.isEmpty())
        return refused;
    if (!m_switching)
        save();
    m_names << name;
    open(name, doc);
    saveAs(name, doc);
    return {};
}

void Workspace::askForNewWorkspace()
{
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("New workspace"));
    dialog->setLabelText(QStringLiteral("Name (letters, digits, blanks, - and _):"));
    // Only a suggestion: with three workspaces it reads "Workspace 4", and newWorkspace() refuses
    // it if that is taken.
    dialog->setTextValue(QStringLiteral("Workspace %1").arg(m_names.size() + 1));
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& name) {
        if (const QString refused = newWorkspace(name.trimmed()); !refused.isEmpty())
            m_gateway.reportFailure(refused);
    });
    dialog->open();
}

} // namespace verdanix::ui
