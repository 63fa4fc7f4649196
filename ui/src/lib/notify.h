#pragma once

#include <QString>

#include <functional>

class QObject;

namespace verdanix::core {

/// Asks for permission to post desktop notifications when it is still undecided; `done` gets
/// true when notifications may be shown. Never fails: every error gives false.
void ensureNotifyPermission(QObject* context, std::function<void(bool)> done);

/// Posts one desktop notification when permission is granted; otherwise, or on any error, does
/// nothing. Fire-and-forget.
void notify(const QString& title, const QString& body);

/// Forgets the remembered permission (a new host service, or tests).
void resetNotifyPermission();

} // namespace verdanix::core
