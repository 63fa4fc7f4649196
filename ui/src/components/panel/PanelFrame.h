#pragma once

#include "lib/Latest.h"
#include "lib/service.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace verdanix::ui {

/// What a frame shows while it re-reads after a first answer.
enum class Reread {
    HideContent, ///< the loading line replaces the content; a failure replaces it too
    KeepContent, ///< the last content stays on screen; no loading line; a failure is shown above it
};

/// The frame every function view stands in: a muted loading line, a red "✗ " error line, or the
/// content. Its loader issues a view's request and applies only the answer to the newest one, so
/// a view superseded by a quicker click or a new symbol never shows a stale record.
class PanelFrame final : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Content };

    /// `loadingText` is shown in the loading state ("loading…", "reading the filings…").
    explicit PanelFrame(
        QString loadingText, Reread reread = Reread::HideContent, QWidget* parent = nullptr);

    /// Puts `content` (taken over) in the frame, padded 10 px × 12 px unless set otherwise. A
    /// content that expands vertically fills the frame; any other sits at the top.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setContentMargins(int left, int top, int right, int bottom);

    /// The text of a failure that carries no message of its own.
    void setFallbackError(const QString& text) { m_fallbackError = text; }

    void showLoading();
    /// "✗ " and `message` (or the fallback text when empty).
    void showError(const QString& message);
    void showContent();

    State state() const { return m_state; }
    /// Whether the content is on screen (it can be with an error above it, see Reread).
    bool contentShown() const;
    /// Whether a request of the loader is in flight.
    bool loading() const { return m_inFlight; }

    /// Issues a request: `fetch(context, done)` must call a service operation with the context
    /// and the callback it is given. Only the answer to the newest request is applied: `render`
    /// gets a success, the error line a failure; older answers are dropped when they arrive.
    template <typename T>
    void load(std::function<void(QObject*, core::Callback<T>)> fetch,
        std::function<void(const T&)> render)
    {
        const core::Latest::Token token = begin();
        fetch(this, [this, token, render = std::move(render)](core::Result<T> answer) {
            if (!m_latest.isNewest(token))
                return;
            if (!answer) {
                fail(answer.error().message);
                return;
            }
            render(*answer);
            succeed();
        });
    }

signals:
    void stateChanged(PanelFrame::State state);

private:
    friend struct TestAccess;
    core::Latest::Token begin();
    void fail(const QString& message);
    void succeed();
    void apply(State state);

    QString m_loadingText;
    QString m_fallbackError;
    Reread m_reread;
    QLabel* m_status;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_content = nullptr;
    State m_state = State::Loading;
    bool m_rendered = false;
    bool m_inFlight = false;
    core::Latest m_latest;
};

} // namespace verdanix::ui
