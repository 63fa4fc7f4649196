#pragma once

#include "lib/GatewayState.h"

#include <QListWidget>

namespace verdanix::ui {

/// Breaks one log line into the lines it takes at `width` pixels in `font`: at blanks where it
/// can, anywhere inside a word that is longer than the width. Runs of blanks are kept.
QStringList logRowLines(const QString& text, const QFont& font, int width);

/// A log line as shown: the line as written, and " ×N" after it when it was written N > 1 times
/// in a row.
QString logRowText(const QString& line, int repeats);

/// The command log: the gateway state's lines, newest at the top, verbatim and wrapped (long
/// words break anywhere); one muted row "type a command below…" while there are none.
class CommandLog final : public QListWidget
{
    Q_OBJECT
public:
    explicit CommandLog(const core::GatewayState& state, QWidget* parent = nullptr);

    /// The rows as shown.
    QStringList rows() const;
    /// The width a row's text may take.
    int textWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    const core::GatewayState& m_state;
};

} // namespace verdanix::ui
