#pragma once

#include "dock/PanelHandle.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace verdanix::core {
class Gateway;
}

namespace verdanix::ui {

/// The whole state of a dock panel.
struct FnParams
{
    QString fn;
    QString symbol;
    QString range; ///< "" means the function's default

    /// Missing keys read as "".
    static FnParams fromJson(const QJsonObject& params);
    QJsonObject toJson() const;
    bool operator==(const FnParams&) const = default;
};

/// What a view factory is given.
struct FnInputs
{
    core::Gateway& gateway;
    QString symbol; ///< "" for symbol-less functions
    QString range; ///< as acknowledged; "" means the function's default
    dock::PanelHandle panel; ///< the panel's handle (a view may update its own parameters)
};

/// One function of the registry. See the "Function views" section of the README for adding one.
struct FnView
{
    QString fn; ///< the mnemonic
    QString about; ///< what the function shows, in a few words ("price chart")
    /// The panel's tab title for its parameters.
    std::function<QString(const FnParams&)> title;
    /// Builds the view, owned by the caller; null while the function has no view (its panel
    /// stays empty).
    std::function<QWidget*(const FnInputs&)> create;
    /// Applies a range-only change to the mounted view in place; null when the view ignores
    /// later ranges (a new symbol or function always builds a new view).
    std::function<void(QWidget* view, const QString& range)> updateRange;
    /// The view is about one symbol and has nothing to show without one: a bare mnemonic gets
    /// the error line that says so instead of a request the service can only refuse.
    bool needsSymbol = false;
};

/// The error text of a bare mnemonic that needs a symbol: "DES needs a symbol — e.g. AAPL DES".
QString needsSymbolText(const QString& fn);

/// The registry: one row per function mnemonic.
const QList<FnView>& fnViews();
/// The row of `fn`, or null.
const FnView* findFnView(const QString& fn);

/// The tab title of a panel.
QString panelTitle(const FnParams& params);

/// Mounts the view of one function from the registry. Returns null for a function without a
/// view (the panel stays empty).
QWidget* createFnSurface(
    core::Gateway& gateway, const FnParams& params, const dock::PanelHandle& panel);

} // namespace verdanix::ui
