#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace sandbox {

/// In-process notifications between the REST services and the live gateway.
///
/// The data service writes the stores and announces what changed; the gateway (same process,
/// same thread) listens and pushes the change to the affected connections. Emitted after the
/// change is committed, on the thread that made it.
class SandboxEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    /// A user's feed grants changed (administrator grant or revoke).
    void entitlementsChanged(const QString& username, const QStringList& entitlements);
    /// A user's alert rules were created, deleted or one of them fired.
    void alertRulesChanged(const QString& username);
    /// A chat line was stored; @p ts is the epoch-millisecond stamp it was stored with.
    void chatPersisted(
        const QString& channel, const QString& sender, const QString& body, qint64 ts);
    /// A user's watchlist changed.
    void watchlistChanged(const QString& username);
    /// A new account exists (the chat rail's user list grows).
    void userRegistered(const QString& username, const QString& displayName);
    /// A headline was published.
    void newsPublished(const QString& id);
    /// A bearer token was revoked (sign-out); @p tokenDigest is its stored digest.
    void sessionEnded(const QString& tokenDigest);
};

} // namespace sandbox
