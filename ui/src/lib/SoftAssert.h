#pragma once

#include <QLoggingCategory>
#include <QString>

namespace verdanix::core {

Q_DECLARE_LOGGING_CATEGORY(lcSoftAssert)

/// Reports a programmer error as a warning, "SOFT ASSERT: <what> (<file>:<line>)"; the caller
/// then recovers. Tests count these through the logging category.
void softAssertFailed(const QString& what, const char* file, int line);

} // namespace verdanix::core

/// Checks a condition that only a programmer error can break. When it fails the message is
/// logged and `action` runs (return, continue, …), so the program goes on in a sane state instead
/// of aborting, in the way of Qt Creator's QTC_ASSERT. The message is built only on failure.
#define VERDANIX_ASSERT(cond, message, action)                                                     \
    if (Q_LIKELY(cond)) {                                                                          \
    } else {                                                                                       \
        ::verdanix::core::softAssertFailed(message, __FILE__, __LINE__);                           \
        action;                                                                                    \
    }                                                                                              \
    do {                                                                                           \
    } while (false)
