/*
 * Answers requests for a user's saved layouts in two forms: a single layout kept under the name
 * "main", and named ones picked by a third path segment. Both handlers go through the same store
 * under user.username, so the single layout is also reachable as the workspace named "main". A PUT
 * passes through layoutOf() and save(), a GET through layoutAnswer(). Refusals leave as HttpError,
 * so the code after a check relies on that check having passed.
 */
#include "DataService.h"

#include "Accounts.h"
#include "UserStore.h"

#include <QJsonArray>
#include <QJsonObject>

namespace sandbox {

namespace {
const QString MAIN = QStringLiteral("main");
constexpr int MAX_NAME_CHARS = 40;

/// 1 to 40 characters of letters, digits, blanks, "-" and "_"; else 422 saying what is wrong.
void requireName(const QString& name)
{
    if (name.isEmpty() || name.size() > MAX_NAME_CHARS)
        throw HttpError(422,
            QStringLiteral("a workspace name has 1 to %1 characters, not %2")
                .arg(MAX_NAME_CHARS)
                .arg(name.size()));
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            throw HttpError(422,
                QStringLiteral("a workspace name has letters, digits, blanks, \"-\" and \"_\" "
                               "only, not \"%1\"")
                    .arg(c));
    }
    // The loop above accepts blanks, so a name of three blanks gets this far.
    if (name.trimmed().isEmpty())
        throw HttpError(422, QStringLiteral("a workspace name is not only blanks"));
}

/// The layout of a PUT body as stored text; an empty value for a null layout.
QByteArray layoutOf(const Request& r)
{
    const QJsonObject body = parseJsonObject(r.body);
    // An absent key must be caught here: value() would give an undefined value, for which isNull()
    // is false.
    if (!body.contains(QLatin1String("layout")))
        throw HttpError(422, QStringLiteral("missing field \"layout\""));
    const QJsonValue layout = body.value(QLatin1String("layout"));
    // Null becomes zero bytes, while an empty object becomes "{}" and still counts as a layout.
    return layout.isNull() ? QByteArray() : Response::json(layout).body;
}

Response layoutAnswer(const std::optional<QByteArray>& stored)
{
    Response resp;
    // The stored text is spliced in without being parsed, so {"a":1} goes out as
    // {"layout":{"a":1}}.
    resp.body = stored ? QByteArray("{\"layout\":") + *stored + '}' : QByteArray("null");
    return resp;
}

// Turns the store's false into a 409. With 20 workspaces stored, saving over an existing name
// still works and a 21st name is refused.
void save(UserStore& store, const QString& user, const QString& name, const QByteArray& layout)
{
    if (!store.saveWorkspace(user, name, layout))
        throw HttpError(409,
            QStringLiteral("at most %1 workspaces; delete one first")
                .arg(UserStore::MAX_WORKSPACES));
}
} // namespace

Response DataService::workspace(const Request& r, const User& user)
{
    if (r.segments.size() != 2)
        http::notFound();
    if (r.method == "GET") {
        // A user without a saved layout gets a successful null, never a 404.
        return layoutAnswer(m_store.workspace(user.username, MAIN));
    }
    if (r.method != "PUT")
        http::methodNotAllowed(r);
    const QByteArray layout = layoutOf(r);
    // A null layout clears the saved one. The result of the delete is ignored, so clearing twice
    // also answers ok.
    if (layout.isEmpty())
        m_store.deleteWorkspace(user.username, MAIN);
    else
        save(m_store, user.username, MAIN, layout);
    return Response::json(QJsonObject { { "ok", true } });
}

Response DataService::workspaces(const Request& r, const User& user)
{
    const QStringList& s = r.segments;
    if (s.size() == 2) {
        if (r.method != "GET")
            http::methodNotAllowed(r);
        QJsonArray list;
        for (const WorkspaceEntry& entry : m_store.workspaces(user.username))
            list.append(
                QJsonObject { { "name", entry.name }, { "updated_at", double(entry.updatedMs) } });
        return Response::json(list);
    }
    if (s.size() != 3)
        http::notFound();
    const QString& name = s[2];
    // Runs before the method is looked at, so a bad name gives 422 for any method.
    requireName(name);
    if (r.method == "GET") {
        const std::optional<QByteArray> stored = m_store.workspace(user.username, name);
        if (!stored)
            throw HttpError(404, QStringLiteral("no workspace \"%1\"").arg(name));
        return layoutAnswer(stored);
    }
    if (r.method == "PUT") {
        const QByteArray layout = layoutOf(r);
        // Unlike workspace(), null does not delete here; DELETE does that.
        if (layout.isEmpty())
            throw HttpError(422, QStringLiteral("a workspace's layout is not null"));
        save(m_store, user.username, name, layout);
        return Response::json(QJsonObject { { "ok", true } });
    }
    if (r.method == "DELETE") {
        if (!m_store.deleteWorkspace(user.username, name))
            throw HttpError(404, QStringLiteral("no workspace \"%1\"").arg(name));
        return Response::json(QJsonObject { { "ok", true } });
    }
    // No return follows, so this call must not come back.
    http::methodNotAllowed(r);
}

} // namespace sandbox
