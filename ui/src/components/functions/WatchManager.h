#pragma once

#include "lib/GatewayState.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace verdanix::ui {

/// The symbols of the user's live feeds: the "md." codes without their prefix, in order.
QStringList watchFeeds(const QStringList& entitlements);
/// The feeds not watched yet, in the order of the entitlements: the quick-add chips.
QStringList quickAdd(const QStringList& entitlements, const QStringList& watchlist);
/// The symbol an add entry toggles: the text trimmed and upper-cased, or none when blank.
std::optional<QString> watchEntry(const QString& text);

/// W: the watched symbols with a remove button each, the entitled feeds not yet watched as
/// quick-add chips, and an add field. It never changes the watchlist itself: every action asks
/// for a toggle, and it follows the state's watchlist and entitlements.
class WatchManager final : public QWidget
{
    Q_OBJECT
public:
    explicit WatchManager(const core::GatewayState& state, QWidget* parent = nullptr);

    friend struct TestAccess;
    QLabel* emptyLine() const { return m_empty; }
    QLineEdit* input() const { return m_input; }

signals:
    /// Add `symbol` to the watchlist, or remove it when it is there.
    void toggled(const QString& symbol);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void submit();

    const core::GatewayState& m_state;
    QLabel* m_watching;
    QVBoxLayout* m_watchRows;
    QLabel* m_empty;
    QLabel* m_quickLabel;
    QWidget* m_chipBox;
    QLineEdit* m_input;
    QList<QWidget*> m_rows;
    QList<QPushButton*> m_removes;
    QList<QPushButton*> m_chips;
};

} // namespace verdanix::ui
