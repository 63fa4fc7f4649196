/*
 * Answers whether desktop notifications may be shown, and posts them, through the host's
 * notification service. One remembered permission string is shared by the public functions:
 * isGranted answers from it once it is decided, and otherwise asks the host and stores a definite
 * reply. ensureNotifyPermission may go on to request permission, while notify makes no request and
 * drops its message unless permission is granted.
 */
#include "notify.h"

#include "platform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace verdanix::core {

namespace {
// The remembered permission: "default" until the host answers, then "granted" or "denied"; a
// request answered "prompt" puts it back to "default".
QString& permission()
{
    static QString state = QStringLiteral("default");
    return state;
}

// Defers `done` to the event loop, so a known answer arrives after the caller has returned, as the
// host's answers do. Destroying `context` first cancels it.
void answerLater(QObject* context, std::function<void(bool)> done, bool value)
{
    QTimer::singleShot(0, context, [done = std::move(done), value] { done(value); });
}

/// Whether permission is granted: the remembered answer, or the host's when undecided.
void isGranted(QObject* context, std::function<void(bool)> done)
{
    NotificationService* service = platform().notifications;
    if (!service) {
        answerLater(context, std::move(done), false);
        return;
    }
    if (permission() != QLatin1String("default")) {
        answerLater(context, std::move(done), permission() == QLatin1String("granted"));
        return;
    }
    service->isPermissionGranted(context, [done = std::move(done)](std::optional<bool> granted) {
        // No decision leaves the memory at "default", so the next call asks the host again; this
        // call gets false.
        if (granted)
            permission() = *granted ? QStringLiteral("granted") : QStringLiteral("denied");
        done(granted.value_or(false));
    });
}
} // namespace

void ensureNotifyPermission(QObject* context, std::function<void(bool)> done)
{
    isGranted(context, [context, done = std::move(done)](bool granted) {
        NotificationService* service = platform().notifications;
        if (granted || !service) {
            done(granted);
            return;
        }
        service->requestPermission(context, [done](QString answer) {
            const bool prompt = answer == QLatin1String("prompt")
                || answer == QLatin1String("prompt-with-rationale");
            permission() = prompt ? QStringLiteral("default") : answer;
            done(answer == QLatin1String("granted"));
        });
    });
}

void notify(const QString& title, const QString& body)
{
    // With the application object as context, an answer still pending when it is destroyed is
    // dropped.
    QObject* context = QCoreApplication::instance();
    if (!context)
        return;
    isGranted(context, [title, body](bool granted) {
        if (NotificationService* service = platform().notifications; granted && service)
            service->notify(title, body);
    });
}

void resetNotifyPermission() { permission() = QStringLiteral("default"); }

} // namespace verdanix::core
