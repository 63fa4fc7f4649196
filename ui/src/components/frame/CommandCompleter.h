#pragma once

#include "components/frame/Completion.h"
#include "lib/Error.h"
#include "lib/Latest.h"
#include "lib/records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace verdanix::core {
class Debounce;
class Timer;
} // namespace verdanix::core

namespace verdanix::ui {

class CompletionPopup;

/// Completion of the command line on request, as in a shell: nothing happens while the user
/// merely types. Tab (or Ctrl+Space) completes the word at the cursor in place when exactly one
/// local offer fits, and otherwise opens the popup under the bar with the local offers at once
/// and the data service's search for the word 150 ms after it last changed (the newest word's
/// answer only). While it is open, Up and Down move, Tab or Enter accepts, Escape closes and
/// typing refines; the line edit keeps the focus throughout. GUI thread only.
class CommandCompleter final : public QObject
{
    Q_OBJECT
public:
    using LocalSource = std::function<LocalCompletions()>;
    using Search = std::function<void(QObject* context, const QString& term,
        std::function<void(core::Result<QList<core::SearchResult>>)> done)>;

    /// Completes `input`, which must forward its keys through handleKey. `timer` (taken over)
    /// paces the search; a system timer when null.
    explicit CommandCompleter(QLineEdit* input, core::Timer* timer = nullptr);

    /// The widget the popup opens under (the whole bar); the input itself until set.
    void setAnchor(QWidget* anchor) { m_anchor = anchor; }
    /// Where the local offers come from: the registry's functions alone until set.
    void setLocalSource(LocalSource source) { m_local = std::move(source); }
    /// How a word is searched: the data service's security search until set.
    void setSearch(Search search) { m_search = std::move(search); }

    /// Takes a key pressed in the input when it belongs to completion; true when it was used.
    bool handleKey(QKeyEvent* event);
    /// Whether a key, pressed now, would be used (so that no shortcut takes it first).
    bool wantsKey(const QKeyEvent* event) const;

    /// Tab: completes the word in place or opens the popup.
    void request();
    bool isOpen() const { return m_open; }
    /// Puts the current offer in place of the word and closes; false when there is none.
    bool acceptCurrent();
    void close();

    CompletionPopup* popup() const { return m_popup; }
    /// The word the popup offers completions for.
    const QString& term() const { return m_term; }

private:
    void refine();
    void search(const QString& term);
    void accept(const Completion& completion);
    void render();
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* m_input;
    QWidget* m_anchor;
    QWidget* m_window = nullptr; ///< watched while the popup is open
    CompletionPopup* m_popup;
    core::Debounce* m_debounce;
    LocalSource m_local;
    Search m_search;
    bool m_open = false;
    QString m_term; ///< the word's part before the cursor
    QList<core::SearchResult> m_hits; ///< the newest answer
    QString m_hitsTerm; ///< the word `m_hits` answer
    bool m_searching = false;
    std::optional<QString> m_error; ///< the newest search's failure
    core::Latest m_latest; ///< of the searches; a late answer to an older one is dropped
};

} // namespace verdanix::ui
