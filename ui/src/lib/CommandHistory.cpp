#include "CommandHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>

namespace verdanix::core {

namespace {

Q_LOGGING_CATEGORY(lcHistory, "verdanix.history")

QString g_directory;

/// A history line is one line of the file: a line break inside (never typed, but a programmatic
/// value may carry one) would split it in two on the next load.
QString oneLine(QString line)
{
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

} // namespace

CommandHistory::CommandHistory(QString path)
    : m_path(std::move(path))
{ }

void CommandHistory::load()
{
    m_lines.clear();
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcHistory).noquote()
            << "command history not read from" << m_path << ":" << file.errorString();
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The file is ours, but it may have been edited: hold it to the same rules as new lines.
        if (!line.isEmpty() && (m_lines.isEmpty() || m_lines.last() != line))
            m_lines.append(line);
    }
    if (m_lines.size() > HISTORY_MAX_LINES)
        m_lines.remove(0, m_lines.size() - HISTORY_MAX_LINES);
}

bool CommandHistory::add(const QString& line)
{
    const QString kept = oneLine(line).trimmed();
    if (kept.isEmpty() || (!m_lines.isEmpty() && m_lines.last() == kept))
        return false;
    m_lines.append(kept);
    if (m_lines.size() > HISTORY_MAX_LINES)
        m_lines.remove(0, m_lines.size() - HISTORY_MAX_LINES);
    save();
    return true;
}

bool CommandHistory::save() const
{
    if (m_path.isEmpty())
        return true;
    const QString directory = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(directory)) {
        qCWarning(lcHistory).noquote() << "command history not saved: cannot create" << directory;
        return false;
    }
    QFile::setPermissions(
        directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcHistory).noquote()
            << "command history not saved to" << m_path << ":" << file.errorString();
        return false;
    }
    // Restricted before anything is written: the temporary file becomes the stored one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text;
    for (const QString& line : m_lines)
        text += line.toUtf8() + '\n';
    file.write(text);
    if (!file.commit()) {
        qCWarning(lcHistory).noquote()
            << "command history not saved to" << m_path << ":" << file.errorString();
        return false;
    }
    return true;
}

QString historyPath(const QString& directory, const QString& username)
{
    if (directory.isEmpty() || username.isEmpty())
        return {};
    // Percent-encoding leaves '.', '~' and the like alone; encode them too so that "." and ".."
    // stay names of files.
    const QByteArray name = QUrl::toPercentEncoding(username, {}, ".~");
    return QDir(directory).filePath(QString::fromLatin1(name));
}

void setHistoryDirectory(const QString& directory) { g_directory = directory; }

QString historyDirectory() { return g_directory; }

std::optional<QString> HistoryRecall::older(const QStringList& lines, const QString& current)
{
    if (lines.isEmpty() || m_index == 0)
        return std::nullopt;
    if (m_index < 0 || m_index > lines.size()) {
        m_draft = current;
        m_index = lines.size();
    }
    --m_index;
    return lines[m_index];
}

std::optional<QString> HistoryRecall::newer(const QStringList& lines)
{
    if (m_index < 0)
        return std::nullopt;
    ++m_index;
    if (m_index >= lines.size()) {
        m_index = -1;
        return std::exchange(m_draft, QString());
    }
    return lines[m_index];
}

void HistoryRecall::reset()
{
    m_index = -1;
    m_draft.clear();
}

} // namespace verdanix::core
