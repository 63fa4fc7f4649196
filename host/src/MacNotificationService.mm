#include "MacNotificationService.h"

#include <QTimer>

#import <Foundation/Foundation.h>

namespace verdanix::host {

void MacNotificationService::isPermissionGranted(
    QObject* context, std::function<void(std::optional<bool>)> done)
{
    QTimer::singleShot(0, context, [done = std::move(done)] { done(true); });
}

void MacNotificationService::requestPermission(QObject* context, std::function<void(QString)> done)
{
    QTimer::singleShot(0, context, [done = std::move(done)] { done(QStringLiteral("granted")); });
}

void MacNotificationService::notify(const QString& title, const QString& body)
{
    @autoreleasepool {
        NSUserNotification* note = [[NSUserNotification alloc] init];
        note.title = title.toNSString();
        note.informativeText = body.toNSString();
        note.soundName = nil;
        [[NSUserNotificationCenter defaultUserNotificationCenter] deliverNotification:note];
    }
}

} // namespace verdanix::host
