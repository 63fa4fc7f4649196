#pragma once

#include "lib/platform.h"

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;
class QGraphicsOpacityEffect;

namespace verdanix::ui {

/// The thin amber line under the banner's text that follows a download.
class UpdateProgressLine final : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateProgressLine(QWidget* parent = nullptr);
    /// Share of the download received, 0 to 1.
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
};

/// The update banner. Checks once, when mounted, whether the host's updater offers a newer signed
/// build; if so it shows "Update <version> available" with an "Install & Restart" button in the
/// bottom-right corner of its parent, above everything else. Installing downloads, verifies and
/// replaces the program, then relaunches it. A failed check shows nothing and logs
/// "update check failed:"; a failed install shows " — " and the failure beside the text.
class UpdatePrompt final : public QFrame
{
    Q_OBJECT
public:
    enum class State { Idle, Available, Installing, Failed, Restarting };

    static constexpr int EDGE_PX = 16;

    explicit UpdatePrompt(QWidget* parent);

    State state() const { return m_state; }
    /// The version on offer; empty without one.
    QString version() const;
    /// The failure shown after " — "; empty without one.
    QString failureText() const;
    QPushButton* button() const { return m_button; }
    friend struct TestAccess;

    /// Keeps the banner in the bottom-right corner of its parent, above its siblings.
    void place();

signals:
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void check();
    void install();
    void onProgress(const core::DownloadEvent& event);
    void setState(State state);
    void placeProgressLine();

    State m_state = State::Idle;
    std::optional<core::UpdateInfo> m_update;
    std::optional<qint64> m_expectedBytes;
    qint64 m_receivedBytes = 0;
    QWidget* m_text;
    QLabel* m_version;
    QLabel* m_failure;
    QPushButton* m_button;
    QGraphicsOpacityEffect* m_fade;
    UpdateProgressLine* m_progress;
};

} // namespace verdanix::ui
