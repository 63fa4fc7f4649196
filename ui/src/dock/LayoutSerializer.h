#pragma once

#include "dock/LayoutModel.h"

#include <QJsonObject>
#include <QJsonValue>

namespace verdanix::dock {

/// Writes `model` in the stored layout format: `grid` (root, width, height, orientation),
/// `panels` keyed by id, `activeGroup` when a group is active, and `floatingGroups` (each group
/// of each floating window with its place relative to the grid) when there are any. Sizes are whole
/// pixels of the model's grid size; the children of a branch add up to its extent exactly.
QJsonObject serializeLayout(const LayoutModel& model);

/// The most panels a stored layout may hold: more than anyone arranges by hand, few enough
/// that restoring them all stays quick.
inline constexpr int MAX_PANELS = 256;

/// The most floating groups restored as windows of their own; further ones are docked.
inline constexpr int MAX_FLOATING_WINDOWS = 16;
/// The least width and height of a restored floating window.
inline constexpr int MIN_FLOATING_PX = 120;

/// Reads a stored layout into a new model without touching anything else, in time linear in the
/// document's size. Throws LayoutError
/// on malformed input: not an object, a root that is not a branch with a list of children, a
/// group id that is not text, a view naming no panel record, a panel shown twice, a field of the
/// wrong type, more than MAX_PANELS panels in the grid. Floating groups become floating windows
/// at their stored place (up to MAX_FLOATING_WINDOWS; further ones are docked at the end of the
/// root); one that cannot be read, or would pass MAX_PANELS, is dropped without failing the
/// rest. Panel records no group shows are ignored, groups without
/// views are dropped, and one-child branches collapse. Stored sizes become weights: a missing or
/// zero size gets the mean of its siblings.
LayoutModel parseLayout(const QJsonValue& layout);

} // namespace verdanix::dock
