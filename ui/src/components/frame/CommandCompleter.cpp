/*
 * Turns keys, edits and search answers into a completion popup for a line edit. request() ranks
 * the local offers and either completes the word in place or opens the popup and sends the word
 * through a debounce to an asynchronous search. Edits then pass through refine() and answers
 * through search(), and both end in render(), which merges local offers with stored hits. m_term
 * is the word being completed and m_hitsTerm the one the hits answer, so the two may differ for a
 * while. While m_open is false, text changes, settled terms and watched events have no effect.
 */
#include "CommandCompleter.h"

#include "components/frame/CompletionPopup.h"
#include "lib/Debounce.h"
#include "lib/api.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace verdanix::ui {

namespace {

// A Tab with Ctrl, Alt or Shift held does not count, so combinations such as Ctrl+Tab stay free
// for other handlers.
bool isTab(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Tab
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
}

bool isCtrlSpace(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space && event->modifiers().testFlag(Qt::ControlModifier);
}

} // namespace

// The input becomes parent of both the completer and the popup, so neither outlives it.
CommandCompleter::CommandCompleter(QLineEdit* input, core::Timer* timer)
    : QObject(input)
    , m_input(input)
    , m_anchor(input)
    , m_popup(new CompletionPopup(input))
    , m_debounce(new core::Debounce(COMPLETION_DEBOUNCE_MS, timer, this))
    , m_local([] {
        return LocalCompletions { functionCompletions(), {}, {} };
    })
    , m_search([](QObject* context, const QString& term,
                   std::function<void(core::Result<QList<core::SearchResult>>)> done) {
        core::searchSecurities(context, term, std::move(done));
    })
{
    m_popup->hide();
    connect(m_debounce, &core::Debounce::settled, this, &CommandCompleter::search);
    // Moving the cursor changes the prefix without changing the text, so both signals are needed.
    // When one keystroke fires both, the second refine() finds m_term already up to date and
    // leaves the debounce alone.
    connect(m_input, &QLineEdit::textChanged, this, &CommandCompleter::refine);
    connect(m_input, &QLineEdit::cursorPositionChanged, this, &CommandCompleter::refine);
    connect(m_popup, &CompletionPopup::activated, this, [this](int row) {
        if (row >= 0 && row < m_popup->completions().size())
            accept(m_popup->completions()[row]);
    });
    m_input->installEventFilter(this);
}

// Must stay in step with handleKey(). Enter is claimed whenever the popup is open, although
// handleKey() hands it back when there is no current row.
bool CommandCompleter::wantsKey(const QKeyEvent* event) const
{
    if (isTab(event) || isCtrlSpace(event))
        return true;
    if (!m_open)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

bool CommandCompleter::handleKey(QKeyEvent* event)
{
    if (isTab(event) || isCtrlSpace(event)) {
        if (!m_open)
            request();
        else if (isTab(event))
            acceptCurrent();
        // Used up even when nothing was accepted: Tab must not move the focus away, and Ctrl+Space
        // on an open popup must not type a blank.
        return true;
    }
    if (!m_open)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
        m_popup->moveCurrent(-1);
        return true;
    case Qt::Key_Down:
        m_popup->moveCurrent(1);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (acceptCurrent())
            return true;
        // Nothing to take: the line goes as it is.
        close();
        return false;
    default:
        return false;
    }
}

// An empty word matches every local offer by prefix, so it normally opens the popup with the whole
// local list and starts no search.
void CommandCompleter::request()
{
    const WordAtCursor word = wordAt(m_input->text(), m_input->cursorPosition());
    const QList<Completion> local = rankCompletions(word, m_local());
    if (local.size() == 1) {
        accept(local.first());
        return;
    }
    m_open = true;
    m_term = word.prefix;
    m_hits.clear();
    m_hitsTerm.clear();
    m_error.reset();
    m_searching = false;
    m_popup->setCompletions({}); // a new popup starts on its first row
    // Pushed before render(), which asks the debounce whether a search is pending to choose the
    // status line.
    if (!m_term.isEmpty())
        m_debounce->push(m_term);
    m_window = m_input->window();
    // An input that is its own window already carries the constructor's filter, which close()
    // would otherwise remove.
    if (m_window != m_input)
        m_window->installEventFilter(this);
    // Filled and placed before it is shown, so it does not appear empty or in its old position.
    render();
    m_popup->show();
}

bool CommandCompleter::acceptCurrent()
{
    const std::optional<Completion> current = m_popup->current();
    if (!m_open || !current)
        return false;
    accept(*current);
    return true;
}

void CommandCompleter::accept(const Completion& completion)
{
    // Read afresh because the part of the word behind the cursor is replaced too, and m_term holds
    // just the part before it.
    const WordAtCursor word = wordAt(m_input->text(), m_input->cursorPosition());
    const CompletedLine done = completeWord(m_input->text(), word, completion.text);
    // Closing comes before the edit: the text change below then finds m_open false in refine(),
    // which would otherwise render again and replace the list that `completion` may refer to.
    close();
    // One edit of the whole line, so that a single undo takes the completion back.
    m_input->selectAll();
    // Inserting over the selection keeps the undo history, which setText() would clear. It leaves
    // the cursor at the end of the line, hence the move that follows.
    m_input->insert(done.line);
    m_input->setCursorPosition(done.cursor);
}

void CommandCompleter::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_latest.drop(); // an answer still on its way belongs to a popup that is gone
    m_searching = false;
    m_debounce->cancel();
    if (m_window && m_window != m_input)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_popup->hide();
}

// With the popup open on "BT", typing "C" makes the prefix "BTC", which is pushed to the debounce.
// The local offers for it show at once, without waiting for the search.
void CommandCompleter::refine()
{
    if (!m_open)
        return;
    const WordAtCursor word = wordAt(m_input->text(), m_input->cursorPosition());
    // A blank ends the word, and a word typed away has nothing left to complete.
    if (word.prefix.isEmpty()) {
        close();
        return;
    }
    if (word.prefix != m_term) {
        m_term = word.prefix;
        m_debounce->push(m_term);
    }
    render();
}

void CommandCompleter::search(const QString& term)
{
    // A settled term is dropped if the popup has closed or the word has moved on since it was
    // pushed.
    if (!m_open || term != m_term)
        return;
    const core::Latest::Token token = m_latest.issue();
    m_searching = true;
    render();
    m_search(this, term, [this, token, term](core::Result<QList<core::SearchResult>> answer) {
        // Fails once a newer search has started or close() has dropped the token. An answer still
        // passes if the word has merely been edited since; it is stored under its own term, and
        // render() decides which hits fit.
        if (!m_latest.isNewest(token))
            return;
        m_searching = false;
        m_hitsTerm = term;
        if (answer) {
            m_hits = *answer;
            m_error.reset();
        } else {
            m_hits.clear();
            m_error = answer.error().message;
        }
        render();
    });
}

void CommandCompleter::render()
{
    // The newest answer may be for a shorter word than the one now typed: its hits that still
    // fit stand in until the word's own answer arrives.
    QList<core::SearchResult> hits;
    // Hits for "BTC" are cut down to symbols starting with "BTC-U" once that is typed, so those
    // found by name alone drop out. Going back to "BT" shows none of them, since the narrower
    // answer may lack matches.
    if (m_hitsTerm.compare(m_term, Qt::CaseInsensitive) == 0)
        hits = m_hits;
    else if (!m_hitsTerm.isEmpty() && m_term.startsWith(m_hitsTerm, Qt::CaseInsensitive))
        for (const core::SearchResult& hit : m_hits)
            if (hit.symbol.startsWith(m_term, Qt::CaseInsensitive))
                hits.append(hit);
    const WordAtCursor word = wordAt(m_input->text(), m_input->cursorPosition());
    const QList<Completion> completions = rankCompletions(word, m_local(), hits);
    // A failure outranks the searching status and stays up until a later answer succeeds or the
    // popup is opened again.
    if (m_error)
        m_popup->setCompletions(completions,
            QStringLiteral("✗ ")
                + (m_error->isEmpty() ? QStringLiteral("search failed") : *m_error),
            true);
    else if (m_debounce->pending() || m_searching)
        m_popup->setCompletions(completions, QStringLiteral("searching…"));
    else if (completions.isEmpty())
        m_popup->setCompletions(completions, QStringLiteral("no completions"));
    else
        m_popup->setCompletions(completions);
    // Placed after the offers are set, because the popup's height follows from its rows and
    // status.
    place();
}

// Mixes two widgets: left edge and width come from the input, top and height from the anchor, so
// the popup lines up with the text but clears the whole bar.
void CommandCompleter::place()
{
    const QPoint input = m_input->mapToGlobal(QPoint(0, 0));
    const QPoint anchor = m_anchor->mapToGlobal(QPoint(0, 0));
    m_popup->placeAt(QRect(input.x(), anchor.y(), m_input->width(), m_anchor->height()));
}

bool CommandCompleter::eventFilter(QObject* watched, QEvent* event)
{
    if (m_open) {
        switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (watched == m_input || watched == m_window)
                close();
            break;
        // The popup sits at global coordinates and does not follow its window, so it closes when
        // that window moves, resizes or loses activation. The event itself is still passed on.
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            if (watched == m_window)
                close();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace verdanix::ui
