#pragma once

#include "lib/Error.h"
#include "lib/records.h"

#include <QList>
#include <QString>

#include <optional>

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
    int seq = 0; ///< number of the newest request

    /// Takes a settled term: the number of the request to send, or none when nothing is to be
    /// asked (the term is unchanged, or empty, which empties the list at once).
    std::optional<int> takeTerm(const QString& term);
    /// Applies the answer to request `request`; false when a newer request has been made since.
    bool takeAnswer(int request, const core::Result<QList<core::SearchResult>>& answer);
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

} // namespace verdanix::ui
