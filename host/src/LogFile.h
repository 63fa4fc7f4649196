#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

#include <memory>

namespace verdanix::host {

/// The program's log: one line per warning or error, appended to a file that is rotated when it
/// would pass `maxBytes` (the file becomes "<name>.1", "<name>.1" becomes "<name>.2", …, and the
/// oldest beyond `kept` is dropped). Thread-safe: any thread may write.
class LogFile
{
public:
    static constexpr qint64 MAX_BYTES = 1024 * 1024;
    static constexpr int KEPT = 3;

    explicit LogFile(QString path, qint64 maxBytes = MAX_BYTES, int kept = KEPT);

    /// Appends "<UTC time> <level> <category>: <text>" with bearer tokens and the values of
    /// token and password fields blanked, should a message ever carry one. A file that cannot
    /// be written drops the line.
    void write(QtMsgType type, const char* category, const QString& text);

    const QString& path() const { return m_path; }

    /// Where the log lives: $XDG_STATE_HOME/Verdanix/verdanix.log (~/.local/state by default).
    static QString defaultPath();

    /// Routes Qt's messages: warnings and errors to `log`; with `verbose` every message also to
    /// stderr, as Qt would print it. The log must outlive the program's messages.
    static void install(LogFile* log, bool verbose);

private:
    void rotate();

    QString m_path;
    qint64 m_maxBytes;
    int m_kept;
    QMutex m_mutex;
    QFile m_file;
};

} // namespace verdanix::host
