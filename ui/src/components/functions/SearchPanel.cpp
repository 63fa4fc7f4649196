#include "components/functions/SearchPanel.h"

namespace verdanix::ui {

std::optional<int> SearchState::takeTerm(const QString& newTerm)
{
    if (newTerm == term)
        return std::nullopt;
    term = newTerm;
    error.reset();
    // A new request number also orphans an answer still on its way for the previous term.
    ++seq;
    if (term.isEmpty()) {
        results.clear();
        searching = false;
        return std::nullopt;
    }
    searching = true;
    return seq;
}

bool SearchState::takeAnswer(int request, const core::Result<QList<core::SearchResult>>& answer)
{
    if (request != seq)
        return false;
    searching = false;
    if (answer) {
        results = *answer;
        error.reset();
    } else {
        results.clear();
        error = answer.error().message;
    }
    return true;
}

QList<SearchStatus> searchStatus(const SearchState& state)
{
    QList<SearchStatus> lines;
    if (state.error)
        lines.append({ QStringLiteral("✗ ")
                + (state.error->isEmpty() ? QStringLiteral("search failed") : *state.error),
            true });
    if (state.term.isEmpty())
        return lines;
    if (state.searching)
        lines.append({ QStringLiteral("searching…"), false });
    else if (!state.error && state.results.isEmpty())
        lines.append(
            { QStringLiteral("no matches for “") + state.term + QStringLiteral("”"), false });
    return lines;
}

QString summonLine(const core::SearchResult& hit, const QString& fn)
{
    return hit.symbol + QLatin1Char(' ') + fn;
}

} // namespace verdanix::ui
