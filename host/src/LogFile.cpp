/*
 * Takes over Qt's message output and keeps warnings and worse in a size-limited log file.
 * install() sets the two globals and registers handle(), which passes such messages to
 * LogFile::write(). That builds one scrubbed line, then under the mutex opens the file if needed,
 * rotates it when the line would not fit, and appends.
 */
#include "LogFile.h"

#include "StateFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace verdanix::host {

namespace {
LogFile* g_log = nullptr;
bool g_verbose = false;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "warning";
}

/// The log is read by people helping the user, so a credential that slipped into a message
/// must not reach it.
QString scrubbed(QString text)
{
    static const QRegularExpression bearer(
        QStringLiteral("(Bearer\\s+)\\S+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression field(
        QStringLiteral(
            "(\"?(?:access_token|refresh_token|token|password)\"?\\s*[:=]\\s*)(\"[^\"]*\"|\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Bearer goes first: in "token: Bearer abc" the field pattern alone would hide the word Bearer
    // and leave abc readable. In this order the text ends as "token: [hidden] [hidden]".
    text.replace(bearer, QStringLiteral("\\1[hidden]"));
    text.replace(field, QStringLiteral("\\1[hidden]"));
    return text;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_log && type != QtDebugMsg && type != QtInfoMsg)
        g_log->write(type, context.category, message);
    // Without --verbose stderr still hears of the message that ends the program.
    if (g_verbose || type == QtFatalMsg) {
        const QString line = qFormatLogMessage(type, context, message);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}
} // namespace

// m_file is built from m_path, so m_path must stay declared before it.
LogFile::LogFile(QString path, qint64 maxBytes, int kept)
    : m_path(std::move(path))
    , m_maxBytes(maxBytes)
    , m_kept(kept)
    , m_file(m_path)
{ }

QString LogFile::defaultPath() { return stateDirectory() + QStringLiteral("/verdanix.log"); }

void LogFile::write(QtMsgType type, const char* category, const QString& text)
{
    // One arg() call fills the four places in a single pass, so a "%1" inside the message stays as
    // it is. simplified() turns line breaks into spaces, which keeps a message on one line.
    const QByteArray line = QStringLiteral("%1 %2 %3: %4\n")
                                .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                    QLatin1String(levelName(type)),
                                    QLatin1String(category && *category ? category : "default"),
                                    scrubbed(text).simplified())
                                .toUtf8();
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen()) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // With a limit of 100, a file of 90 bytes takes a 10-byte line but rotates before an 11-byte
    // one. An empty file is not rotated, so an overlong line is still written.
    if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes) {
        rotate();
        if (!m_file.isOpen())
            return;
    }
    m_file.write(line);
    m_file.flush();
}

void LogFile::rotate()
{
    m_file.close();
    const auto numbered = [this](int n) { return QStringLiteral("%1.%2").arg(m_path).arg(n); };
    // QFile::rename() does not overwrite, so the oldest goes first and the rest shift from the
    // highest number down: with 3 kept, .3 is deleted, .2 becomes .3, .1 becomes .2.
    QFile::remove(numbered(m_kept));
    for (int n = m_kept - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    if (m_kept > 0)
        QFile::rename(m_path, numbered(1));
    else
        QFile::remove(m_path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void LogFile::install(LogFile* log, bool verbose)
{
    g_log = log;
    g_verbose = verbose;
    // With neither a log nor verbose, nullptr gives Qt its own handler back.
    qInstallMessageHandler(log || verbose ? handle : nullptr);
}

} // namespace verdanix::host
