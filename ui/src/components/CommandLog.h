#pragma once

#include "lib/GatewayState.h"

#include <QListWidget>

namespace verdanix::ui {

/// The command log: the gateway state's lines, newest at the top, verbatim and wrapped; one
/// muted row "type a command below…" while there are none.
class CommandLog final : public QListWidget
{
    Q_OBJECT
public:
    explicit CommandLog(const core::GatewayState& state, QWidget* parent = nullptr);

    /// The rows as shown.
    QStringList rows() const;

private:
    void refresh();

    const core::GatewayState& m_state;
};

} // namespace verdanix::ui
