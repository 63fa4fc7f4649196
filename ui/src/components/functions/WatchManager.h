#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::ui {

/// The symbols of the user's live feeds: the "md." codes without their prefix, in order.
QStringList watchFeeds(const QStringList& entitlements);
/// The feeds not watched yet, in the order of the entitlements: the quick-add chips.
QStringList quickAdd(const QStringList& entitlements, const QStringList& watchlist);
/// The symbol an add entry toggles: the text trimmed and upper-cased, or none when blank.
std::optional<QString> watchEntry(const QString& text);

} // namespace verdanix::ui
