#pragma once

#include "lib/records.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace verdanix::core {
class GatewayState;
}

namespace verdanix::ui {

/// The milliseconds completion waits after the word last changed before it asks the data
/// service; only the newest word's answer is shown.
inline constexpr int COMPLETION_DEBOUNCE_MS = 150;

/// The word at the cursor of a command line: the run of non-blank characters around it.
struct WordAtCursor
{
    int start = 0; ///< its first character
    int end = 0; ///< one past its last character
    QString prefix; ///< the part before the cursor, which completions must match
    bool first = false; ///< only blanks before it: the word more likely names a symbol
    bool operator==(const WordAtCursor&) const = default;
};

WordAtCursor wordAt(const QString& line, int cursor);

/// One offer of completion.
struct Completion
{
    enum class Kind { Function, Feed, Quote, Search };
    Kind kind = Kind::Function;
    QString text; ///< what replaces the word
    QString detail; ///< what it is: "price chart", the security's name
    bool operator==(const Completion&) const = default;
};

/// What completion offers without asking a service.
struct LocalCompletions
{
    QList<QPair<QString, QString>> functions; ///< mnemonic and what it shows
    QStringList feeds; ///< entitled feeds as symbols ("BTC-USD"), in the session's order
    QStringList quoted; ///< symbols with a live quote, sorted
};

/// The function mnemonics of the registry with their descriptions, alphabetically.
QList<QPair<QString, QString>> functionCompletions();
/// The functions, the session's entitled feeds (without "md.") and its quoted symbols.
LocalCompletions localCompletions(const core::GatewayState& state);

/// The completions of `word`, best first. Local ones match by prefix (any case); the service's
/// `hits` (for the word, in its order) all count. An exact match leads, then prefix matches,
/// then hits that matched by name; within each, a first word puts the feeds and quoted symbols
/// before the functions and a later word the functions first, and the service's hits come last.
/// A text offered twice is kept once, at its best place.
QList<Completion> rankCompletions(const WordAtCursor& word, const LocalCompletions& local,
    const QList<core::SearchResult>& hits = {});

/// A line with its word completed, and the cursor behind the completion.
struct CompletedLine
{
    QString line;
    int cursor = 0;
    bool operator==(const CompletedLine&) const = default;
};

/// Replaces the whole word by `text`, followed by a blank as in a shell (one already there is
/// kept and stepped over), with the cursor after it.
CompletedLine completeWord(const QString& line, const WordAtCursor& word, const QString& text);

} // namespace verdanix::ui
