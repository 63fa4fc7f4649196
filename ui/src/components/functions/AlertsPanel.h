#pragma once

#include "lib/records.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace verdanix::ui {

/// The text shown when the form cannot arm.
inline const QString ARM_ERROR = QStringLiteral("need a symbol and a positive threshold");

/// The level typed into the threshold field: every "$", "," and white space removed, the rest read
/// as a decimal number ("$62,784", "62 784.50"). An empty rest reads 0; anything else that is not
/// a number as a whole reads none.
std::optional<double> parseThreshold(const QString& text);

/// A rule the form may send.
struct ArmRequest
{
    QString symbol;
    QString op;
    double threshold = 0;
    bool operator==(const ArmRequest&) const = default;
};

/// Checks the form: the symbol trimmed and upper-cased and a finite positive level, or
/// ARM_ERROR.
std::variant<ArmRequest, QString> armRequest(
    const QString& symbolField, const QString& op, const QString& thresholdField);

/// "≥ 62,784" or "≤ 2.5".
QString conditionText(const core::AlertRule& rule);
/// The trigger time: a local 24-hour time of day in the system's locale; "" for none or 0.
QString triggerTime(std::optional<double> triggeredAtMs);
/// "⚡ 62,790 · 14:05:09" for a triggered rule, "● ARMED" for any other.
QString alertStatusText(const core::AlertRule& rule);
/// The threshold field's placeholder: "last " and the price when it is known and not 0, else
/// "threshold".
QString thresholdPlaceholder(std::optional<double> lastPrice);

/// Tells new alert firings from the ones already seen. The list of firings is capped, so its size
/// stops growing; a firing is new when the front of the list is one not seen at the front before.
class FiringWatch
{
public:
    explicit FiringWatch(const QList<core::AlertFireItem>& alerts);
    /// Whether `alerts` starts with a firing that was not at its front before; remembers it.
    bool takeNew(const QList<core::AlertFireItem>& alerts);

private:
    std::optional<core::AlertFireItem> m_front;
};

} // namespace verdanix::ui
