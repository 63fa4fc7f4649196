#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::core {

/// The most lines a user's command history keeps.
inline constexpr int HISTORY_MAX_LINES = 500;

/// The command lines one user submitted, oldest first: at most HISTORY_MAX_LINES, never the same
/// line twice in a row. It lives in one file readable and writable by the user only (0600),
/// replaced atomically on every change, and never leaves the machine. GUI thread only.
class CommandHistory
{
public:
    /// A history kept in `path`; in memory only when `path` is empty.
    explicit CommandHistory(QString path = {});

    const QString& path() const { return m_path; }
    const QStringList& lines() const { return m_lines; }

    /// Reads the file, replacing what is held. A missing file is an empty history; a file that
    /// cannot be read is logged and leaves the history empty.
    void load();
    /// Appends a submitted line and saves. Blank lines and a repeat of the newest line are not
    /// kept; the oldest lines go beyond HISTORY_MAX_LINES. Returns whether the line was added.
    bool add(const QString& line);
    /// Writes the file atomically; false, with a warning in the log, when it could not be
    /// written. True without writing for a history kept in memory.
    bool save() const;

private:
    QString m_path;
    QStringList m_lines;
};

/// The file of `username`'s history in `directory`. Every character of the name other than an
/// ASCII letter, digit, '_' or '-' is percent-encoded, so no username reaches another path.
/// Empty (a history in memory only) when either is empty.
QString historyPath(const QString& directory, const QString& username);

/// The folder of the users' histories: set once by the host (under the user's state folder).
/// Empty, the default and the setting of tests, keeps every history in memory only.
void setHistoryDirectory(const QString& directory);
QString historyDirectory();

/// Steps through a history as Up and Down do in the command bar: Up from the line being typed
/// recalls the newest line, each further Up an older one; Down goes back towards the newest and,
/// past it, restores what was being typed. An edit of a recalled line lasts until the next step.
class HistoryRecall
{
public:
    /// The line to show for Up, or none at the oldest line (or with an empty history).
    /// `current` is kept as the line being typed when the walk starts from it.
    std::optional<QString> older(const QStringList& lines, const QString& current);
    /// The line to show for Down, or none when not walking the history.
    std::optional<QString> newer(const QStringList& lines);
    /// Back to the line being typed, with nothing kept (after a submission).
    void reset();
    /// Whether a recalled line is shown.
    bool walking() const { return m_index >= 0; }

private:
    qsizetype m_index = -1; ///< the recalled line; -1 while on the line being typed
    QString m_draft;
};

} // namespace verdanix::core
