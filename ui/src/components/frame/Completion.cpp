/*
 * Works out completions of a command line as plain text, without widgets. A caller finds the word
 * with wordAt(), ranks offers for it with rankCompletions() and puts the chosen one in with
 * completeWord(). Nothing is kept between calls, so a WordAtCursor is valid just for the line it
 * was taken from.
 */
#include "Completion.h"

#include "components/frame/FunctionRegistry.h"
#include "lib/GatewayState.h"
#include "lib/feeds.h"

#include <algorithm>

namespace verdanix::ui {

namespace {

bool isBlank(QChar c) { return c.isSpace(); }

/// 0 exact, 1 prefix, 2 anything else.
int matchClass(const QString& text, const QString& prefix)
{
    if (text.compare(prefix, Qt::CaseInsensitive) == 0)
        return 0;
    return text.startsWith(prefix, Qt::CaseInsensitive) ? 1 : 2;
}

// Lower comes first, but only between offers of the same match class: an exact search hit (0, 3)
// still beats a feed that matches by prefix (1, 0).
int groupOf(Completion::Kind kind, bool firstWord)
{
    switch (kind) {
    case Completion::Kind::Feed:
        return firstWord ? 0 : 1;
    case Completion::Kind::Quote:
        return firstWord ? 1 : 2;
    case Completion::Kind::Function:
        return firstWord ? 2 : 0;
    case Completion::Kind::Search:
        return 3;
    }
    return 3;
}

} // namespace

// For "BTC-USD GP" with the cursor at 9, start is 8, end 10, prefix "G" and first false. With
// blanks on both sides of the cursor, start and end both equal it and the prefix is empty.
WordAtCursor wordAt(const QString& line, int cursor)
{
    cursor = std::clamp(cursor, 0, int(line.size()));
    WordAtCursor word;
    word.start = cursor;
    while (word.start > 0 && !isBlank(line[word.start - 1]))
        --word.start;
    word.end = cursor;
    while (word.end < line.size() && !isBlank(line[word.end]))
        ++word.end;
    word.prefix = line.mid(word.start, cursor - word.start);
    word.first = line.left(word.start).trimmed().isEmpty();
    return word;
}

QList<QPair<QString, QString>> functionCompletions()
{
    QList<QPair<QString, QString>> out;
    for (const FnView& view : fnViews())
        out.append({ view.fn, view.about });
    std::sort(
        out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

LocalCompletions localCompletions(const core::GatewayState& state)
{
    LocalCompletions local;
    local.functions = functionCompletions();
    for (const QString& code : state.entitlements())
        local.feeds.append(core::feedName(code));
    local.quoted = state.quotedSymbols();
    // rankCompletions() keeps the given order among equals, so this sort decides how quoted
    // symbols appear.
    local.quoted.sort();
    return local;
}

QList<Completion> rankCompletions(
    const WordAtCursor& word, const LocalCompletions& local, const QList<core::SearchResult>& hits)
{
    struct Ranked
    {
        int match;
        int group;
        int order;
        Completion completion;
    };
    QList<Ranked> ranked;
    const QString& prefix = word.prefix;
    const auto offer
        = [&](Completion::Kind kind, const QString& text, const QString& detail, bool anyMatch) {
              const int match = matchClass(text, prefix);
              // Local offers must match by prefix; hits pass regardless, since the service may
              // have matched the security's name.
              if (match == 2 && !anyMatch)
                  return;
              ranked.append(
                  { match, groupOf(kind, word.first), int(ranked.size()), { kind, text, detail } });
          };
    for (const auto& [fn, about] : local.functions)
        offer(Completion::Kind::Function, fn, about, false);
    for (const QString& symbol : local.feeds)
        offer(Completion::Kind::Feed, symbol, QStringLiteral("entitled feed"), false);
    for (const QString& symbol : local.quoted)
        offer(Completion::Kind::Quote, symbol, QStringLiteral("live quote"), false);
    for (const core::SearchResult& hit : hits)
        offer(Completion::Kind::Search, hit.symbol,
            hit.name.isEmpty() ? QStringLiteral("—") : hit.name, true);
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.match != b.match)
            return a.match < b.match;
        if (a.group != b.group)
            return a.group < b.group;
        return a.order < b.order;
    });
    QList<Completion> out;
    QStringList seen;
    for (const Ranked& r : ranked) {
        // The list is sorted by now, so the first of several equal texts is the best placed. As a
        // first word, a BTC-USD that is both entitled and quoted stays as the feed.
        const QString key = r.completion.text.toUpper();
        if (r.completion.text.isEmpty() || seen.contains(key))
            continue;
        seen.append(key);
        out.append(r.completion);
    }
    return out;
}

CompletedLine completeWord(const QString& line, const WordAtCursor& word, const QString& text)
{
    QString out = line.left(word.start) + text;
    // Counts the blank that follows the word before it is certain to be there; the next lines add
    // it if needed. "BTC-USD G" completed with "GP" becomes "BTC-USD GP " with the cursor at 11.
    const int cursor = int(out.size()) + 1;
    const QString rest = line.mid(word.end);
    out += rest.isEmpty() || !isBlank(rest.front()) ? QStringLiteral(" ") + rest : rest;
    return { out, cursor };
}

} // namespace verdanix::ui
