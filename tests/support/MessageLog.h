#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <utility>

namespace verdanix::test {

/// Records the messages of one logging category while it lives (others go to the handler that
/// was installed before). One at a time.
class MessageLog
{
public:
    explicit MessageLog(const char* category)
        : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const QList<QString>& messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        MessageLog* log = s_current;
        if (log && context.category && QLatin1String(context.category) == log->m_category) {
            log->m_messages.append(text);
            return;
        }
        if (log && log->m_previous)
            log->m_previous(type, context, text);
    }

    inline static MessageLog* s_current = nullptr;
    const char* m_category;
    QtMessageHandler m_previous = nullptr;
    QList<QString> m_messages;
};

} // namespace verdanix::test
