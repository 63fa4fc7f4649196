#pragma once

#include "HttpTypes.h"

namespace sandbox {

class Accounts;
class UserStore;
class Market;
class NewsStore;
class ReferenceData;
struct User;

/// The data service: sign-in, history, search, chat archive, per-user records, news,
/// entitlement administration and reference data. Stateless between requests; every record
/// lives in the stores it is given. Enforces what the terminal relies on: bearer tokens,
/// feed-gated writes, administrator-only administration, per-user records and direct-message
/// privacy.
class DataService
{
public:
    DataService(Accounts& accounts, UserStore& store, Market& market, NewsStore& news,
        ReferenceData& reference);

    Response handle(const Request& request);

    static const QStringList& publicChannels();

private:
    Response auth(const Request& r);
    Response bars(const Request& r);
    Response search(const Request& r);
    Response chat(const Request& r, const User& user);
    Response watchlist(const Request& r, const User& user);
    Response positions(const Request& r, const User& user);
    Response alerts(const Request& r, const User& user);
    /// The one layout of earlier terminals: the workspace "main".
    Response workspace(const Request& r, const User& user);
    Response drawings(const Request& r, const User& user);
    Response workspaces(const Request& r, const User& user);
    Response news(const Request& r, const User& user);
    Response admin(const Request& r, const User& user);
    Response reference(const Request& r);

    Accounts& m_accounts;
    UserStore& m_store;
    Market& m_market;
    NewsStore& m_news;
    ReferenceData& m_reference;
};

/// Shared request helpers of both REST services.
namespace http {
/// The signed-in user, or HttpError 401.
User requireUser(const Accounts& accounts, const Request& r);
/// Integer query parameter within [min, max]; 422 when present but not an integer or outside.
qint64 intQuery(const Request& r, const QString& key, qint64 fallback, qint64 min, qint64 max);
/// A 405 for a known path with the wrong method.
[[noreturn]] void methodNotAllowed(const Request& r);
[[noreturn]] void notFound();
} // namespace http

} // namespace sandbox
