#include "components/panel/SymbolPick.h"

#include <QObject>
#include <QWidget>

namespace verdanix::ui::SymbolPick {

namespace {
const QString RECEIVER = QStringLiteral("symbolPickReceiver");

/// Rides along as a child of the scope, so the handler goes with the panel.
class Receiver final : public QObject
{
public:
    Receiver(QWidget* scope, Handler handler)
        : QObject(scope)
        , handler(std::move(handler))
    {
        setObjectName(RECEIVER);
    }
    Handler handler;
};

/// The scope's receiver; found by name, as the class has no meta-object of its own.
Receiver* receiverOf(const QWidget* scope)
{
    return dynamic_cast<Receiver*>(
        scope->findChild<QObject*>(RECEIVER, Qt::FindDirectChildrenOnly));
}
} // namespace

void markScope(QWidget* scope, Handler handler)
{
    if (!scope)
        return;
    delete receiverOf(scope);
    new Receiver(scope, std::move(handler));
}

bool announce(const QWidget* source, const QString& symbol)
{
    if (symbol.trimmed().isEmpty())
        return false;
    for (const QWidget* w = source; w; w = w->parentWidget()) {
        if (Receiver* receiver = receiverOf(w))
            return receiver->handler && receiver->handler(symbol.trimmed());
    }
    return false;
}

} // namespace verdanix::ui::SymbolPick
