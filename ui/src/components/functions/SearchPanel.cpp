/*
 * Searches securities as the user types and lists the hits as rows that can be clicked or reached
 * by keyboard. Edits pass through m_debounce to search(), which asks SearchState whether a request
 * is due and sends it with a token. The answer returns through takeAnswer(), which refuses it
 * unless the token is still the newest. Status lines and rows are then rebuilt from m_state, and a
 * chosen row or the return key becomes a command line sent out through commandRequested.
 */
#include "components/functions/SearchPanel.h"

#include "components/functions/ViewParts.h"
#include "components/panel/Hint.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/api.h"
#include "theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {

// The type tag is spaced less than a label so "EQUITY" and "CRYPTO" fit beside the symbol.
constexpr FontRole TYPE_TAG { .px = 10, .letterSpacingPx = 0.5 };
// The hint sits between the title and the search row, closer to the row it explains.
constexpr QMargins SEARCH_HINT { 10, 0, 10, 8 };
constexpr QMargins SEARCH_ROW { 10, 2, 10, 10 };

} // namespace

namespace {
constexpr int ROW_PAD_H = 10;
constexpr int ROW_PAD_V = 5;
constexpr int ROW_GAP = 10;
// Short symbols still take this width, so names start at the same x in each row: 10 + 88 + 10 =
// 108. A longer symbol pushes its own name to the right.
constexpr int SYMBOL_MIN_PX = 88;
} // namespace

std::optional<core::Latest::Token> SearchState::takeTerm(const QString& newTerm)
{
    // An unchanged term sends nothing and keeps its results. Since search() trims the text, adding
    // a space after a word ends here.
    if (newTerm == term)
        return std::nullopt;
    term = newTerm;
    error.reset();
    // A new request also orphans an answer still on its way for the previous term.
    const core::Latest::Token request = latest.issue();
    // The token was issued before this test on purpose: clearing the field also has to invalidate
    // an answer on its way, or its hits would appear under an empty field.
    if (term.isEmpty()) {
        results.clear();
        searching = false;
        return std::nullopt;
    }
    // The previous results are left alone, so their rows stay on screen until the new answer
    // arrives.
    searching = true;
    return request;
}

bool SearchState::takeAnswer(
    core::Latest::Token request, const core::Result<QList<core::SearchResult>>& answer)
{
    // False tells the caller that nothing changed and nothing needs drawing. If "toy" and then
    // "toyota" were sent, a late answer for "toy" stops here and the state goes on searching.
    if (!latest.isNewest(request))
        return false;
    searching = false;
    if (answer) {
        results = *answer;
        error.reset();
    } else {
        // A failure drops the old hits, so they do not stand beside an error that belongs to
        // another term.
        results.clear();
        error = answer.error().message;
    }
    return true;
}

QList<SearchStatus> searchStatus(const SearchState& state)
{
    QList<SearchStatus> lines;
    if (state.error)
        lines.append({ QStringLiteral("✗ ")
                + (state.error->isEmpty() ? QStringLiteral("search failed") : *state.error),
            true });
    if (state.term.isEmpty())
        return lines;
    // While a request is running, "no matches" is held back, because the results in the state
    // still belong to the previous term. After a failure the error line alone is shown.
    if (state.searching)
        lines.append({ QStringLiteral("searching…"), false });
    else if (!state.error && state.results.isEmpty())
        lines.append(
            { QStringLiteral("no matches for “") + state.term + QStringLiteral("”"), false });
    return lines;
}

QString summonLine(const core::SearchResult& hit, const QString& fn)
{
    // A symbol of 7203.T with the function GP gives "7203.T GP".
    return hit.symbol + QLatin1Char(' ') + fn;
}

// The row uses no layout: its parts are children placed by place(). The name label starts blank
// and gets its text from elideName(), once its width is known.
SearchRowView::SearchRowView(const core::SearchResult& hit, QWidget* parent)
    : HoverRow(parent)
    , m_hit(hit)
    , m_symbol(theme::plainLabel(hit.symbol, this))
    , m_name(theme::plainLabel(QString(), this))
    , m_type(theme::plainLabel(hit.type, this))
    , m_exchange(theme::plainLabel(hit.exchange, this))
    , m_des(new QPushButton(QStringLiteral("DES"), this))
{
    setObjectName(QStringLiteral("SearchRow"));
    theme::setPlainToolTip(this, hit.symbol + QStringLiteral(" GP"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_symbol->setObjectName(QStringLiteral("symbol"));
    applyFont(m_symbol, style::SYMBOL);
    setTone(m_symbol, Tone::Amber);
    m_name->setObjectName(QStringLiteral("name"));
    setTone(m_name, Tone::Text);
    m_type->setObjectName(QStringLiteral("type"));
    applyFont(m_type, TYPE_TAG);
    theme::setUpperCase(m_type);
    setTone(m_type, Tone::Muted);
    // A missing type or exchange is hidden explicitly, and metaWidth() and place() test
    // isHidden(). isVisible() would not do, as it is false for all the parts until the row itself
    // is on screen.
    m_type->setVisible(!hit.type.isEmpty());
    m_exchange->setObjectName(QStringLiteral("exchange"));
    applyFont(m_exchange, style::SMALL);
    setTone(m_exchange, Tone::Faint);
    m_exchange->setVisible(!hit.exchange.isEmpty());
    m_des->setObjectName(QStringLiteral("des"));
    theme::setRole(m_des, "des");
    applyFont(m_des, style::CAPTION);
    theme::setPlainToolTip(m_des, hit.symbol + QStringLiteral(" DES"));
    m_des->setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a mouse click does not move the focus to it.
    m_des->setFocusPolicy(Qt::TabFocus);
    m_des->setAccessibleName(hit.symbol + QStringLiteral(" DES"));
    setAccessibleName(hit.symbol + QStringLiteral(" GP"));

    // The small parts share the symbol's baseline.
    const int drop = QFontMetrics(theme::font(style::SYMBOL.px)).ascent()
        - QFontMetrics(theme::font(style::SMALL.px)).ascent();
    // With ascents of 13 and 10 the small text moves down by 3 px. The shift is stored as a top
    // margin, which place() reads back from m_type to cancel it when the tags go below the name.
    for (QLabel* small : { m_type, m_exchange })
        small->setContentsMargins(0, drop, 0, 0);
    // Comes after the fonts, margins and visibility are set, because place() measures all three.
    place(width(), true);

    connect(
        this, &HoverRow::clicked, this, [this] { emit functionRequested(QStringLiteral("GP")); });
    connect(m_des, &QPushButton::clicked, this,
        [this] { emit functionRequested(QStringLiteral("DES")); });
}

void SearchRowView::resizeEvent(QResizeEvent* event)
{
    HoverRow::resizeEvent(event);
    place(width(), true);
}

int SearchRowView::heightForWidth(int width) const { return place(width, false); }

QSize SearchRowView::sizeHint() const
{
    // Measures the full name from m_hit, not the label's text, which may already be shortened;
    // otherwise a narrow row would go on asking for little room. Each tag's gap is already inside
    // metaWidth(), so only three more are added.
    const int w = 2 * ROW_PAD_H + SYMBOL_MIN_PX
        + m_name->fontMetrics().horizontalAdvance(m_hit.name) + metaWidth()
        + m_des->sizeHint().width() + 3 * ROW_GAP;
    return { w, place(w, false) };
}

QSize SearchRowView::minimumSizeHint() const
{
    // The name and tags are left out: the name can shrink to nothing and the tags can move below
    // it. What remains is the symbol, the DES button, the outer padding and two gaps.
    const int w = 2 * ROW_PAD_H + SYMBOL_MIN_PX + m_des->sizeHint().width() + 2 * ROW_GAP;
    return { w, place(w, false) };
}

int SearchRowView::metaWidth() const
{
    // Each shown tag brings its own gap: tags of 40 and 30 px count as 90, and hidden ones as
    // nothing.
    int w = 0;
    for (const QLabel* small : { m_type, m_exchange })
        if (!small->isHidden())
            w += small->sizeHint().width() + ROW_GAP;
    return w;
}

int SearchRowView::place(int width, bool apply) const
{
    // One line when the name keeps a few characters beside the type and exchange; otherwise
    // those two go under the name, so the name and the DES button keep their room.
    const int symbolW = std::max(SYMBOL_MIN_PX, m_symbol->sizeHint().width());
    const int desW = m_des->sizeHint().width();
    const int nameLeft = ROW_PAD_H + symbolW + ROW_GAP;
    const int desLeft = width - ROW_PAD_H - desW;
    const int least = m_name->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMM"));
    // With the name at 108, eight capitals 80 wide, tags counting 90 and a button of 30, one line
    // needs 108 + 80 + 10 + 90 = 288. A row 400 wide has 360 before the button and keeps one line;
    // one 300 wide has only 260 and uses two.
    const bool oneLine = nameLeft + least + ROW_GAP + metaWidth() <= desLeft;
    const int nameRight = (oneLine ? desLeft - metaWidth() : desLeft) - ROW_GAP;
    const int lineH = std::max(m_symbol->sizeHint().height(), m_des->sizeHint().height());
    const int metaTop = oneLine ? ROW_PAD_V : ROW_PAD_V + lineH + 2;
    int metaH = 0;
    for (const QLabel* small : { m_type, m_exchange })
        metaH = std::max(metaH, small->isHidden() ? 0 : small->sizeHint().height());
    // On two lines the tags' top margin is subtracted, since they are lifted by that amount below.
    // When both tags are hidden there is nothing to subtract.
    const int height = oneLine
        ? ROW_PAD_V + lineH + ROW_PAD_V
        : metaTop + metaH - (metaH > 0 ? m_type->contentsMargins().top() : 0) + ROW_PAD_V;
    // Size queries leave here, before anything is moved.
    if (!apply)
        return height;
    m_symbol->setGeometry(ROW_PAD_H, ROW_PAD_V, symbolW, m_symbol->sizeHint().height());
    // In a very narrow row the right edge can fall left of the name's start, so the width is held
    // at zero or more.
    m_name->setGeometry(
        nameLeft, ROW_PAD_V, std::max(0, nameRight - nameLeft), m_name->sizeHint().height());
    m_des->setGeometry(desLeft, ROW_PAD_V + (lineH - m_des->sizeHint().height()) / 2, desW,
        m_des->sizeHint().height());
    int x = oneLine ? nameRight + ROW_GAP : nameLeft;
    // Under the name the small parts need no drop to the symbol's baseline.
    const int lift = oneLine ? 0 : m_type->contentsMargins().top();
    for (QLabel* small : { m_type, m_exchange }) {
        if (small->isHidden())
            continue;
        small->setGeometry(
            x, metaTop - lift, small->sizeHint().width(), small->sizeHint().height());
        x += small->sizeHint().width() + ROW_GAP;
    }
    // place() is const because the size queries share it; only the applying path reaches this
    // call. It has to follow the name's setGeometry, as elideName() reads the width set there.
    const_cast<SearchRowView*>(this)->elideName();
    return height;
}

void SearchRowView::elideName()
{
    const QString name = m_hit.name.isEmpty() ? QStringLiteral("—") : m_hit.name;
    // Shortening starts from the full name each time, so a widened row shows the lost letters
    // again. A label without a width yet counts as unlimited.
    const int room = m_name->width() > 0 ? m_name->width() : QWIDGETSIZE_MAX;
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, room));
}

SearchPanel::SearchPanel(QWidget* parent, core::Timer* timer)
    : QWidget(parent)
    , m_debounce(new core::Debounce(SEARCH_DEBOUNCE_MS, timer, this))
    , m_input(new QLineEdit)
    , m_statusBox(new QVBoxLayout)
    , m_rowsBox(new QVBoxLayout)
{
    setObjectName(QStringLiteral("SearchPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::SECTION_COLUMN);
    column->setSpacing(0);

    auto* hint
        = new Hint({ hintText(QStringLiteral("Find any security worldwide by name or ticker. ")),
            hintBold(QStringLiteral("⏎")),
            hintText(QStringLiteral(" charts the top hit · a row opens its chart · ")),
            hintBold(QStringLiteral("DES")),
            hintText(QStringLiteral(" its overview. Global equities carry an exchange suffix — ")),
            hintBold(QStringLiteral("7203.T")), hintText(QStringLiteral(", ")),
            hintBold(QStringLiteral("RELIANCE.NS")), hintText(QStringLiteral(", ")),
            hintBold(QStringLiteral("VOD.L")),
            hintText(QStringLiteral(". Reference data is open; a live feed needs a grant.")) });
    hint->setContentsMargins(SEARCH_HINT);
    column->addWidget(hint);

    auto* searchRow = new QWidget(this);
    searchRow->setObjectName(QStringLiteral("searchRow"));
    theme::setRole(searchRow, "search-row");
    searchRow->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(SEARCH_ROW);
    row->setSpacing(8);
    auto* glyph = theme::plainLabel(QStringLiteral("⌕"), searchRow);
    applyFont(glyph, style::INPUT);
    setTone(glyph, Tone::Muted);
    row->addWidget(glyph);
    m_input->setParent(searchRow);
    m_input->setObjectName(QStringLiteral("query"));
    theme::setRole(m_input, "search-input");
    applyFont(m_input, style::INPUT);
    theme::setPlaceholder(
        m_input, QStringLiteral("e.g.  toyota · reliance · nvda · brent · ethereum"));
    // Names are typed as they are written: no completion, no correction, no capitals forced.
    m_input->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    row->addWidget(m_input, 1);
    column->addWidget(searchRow);

    m_statusBox->setSpacing(0);
    m_rowsBox->setSpacing(0);
    column->addLayout(m_statusBox);
    column->addLayout(m_rowsBox);
    column->addStretch(1);

    // Each edit restarts nothing but the debounce; search() runs only on the text that settles.
    connect(m_input, &QLineEdit::textChanged, m_debounce, &core::Debounce::push);
    connect(m_debounce, &core::Debounce::settled, this, &SearchPanel::search);
    connect(m_input, &QLineEdit::returnPressed, this, &SearchPanel::summonTop);
    m_input->setAccessibleName(QStringLiteral("find a security"));
    // The filter sees the key before the line edit does, which lets Down leave the field.
    m_input->installEventFilter(this);
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Down from the field walks into the results; Up from the first result comes back.
    if (watched == m_input && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && !m_rows.isEmpty()) {
        // Only a plain Down with at least one row is taken; otherwise the key goes on to the field
        // as usual.
        m_rows.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchPanel::keyPressEvent(QKeyEvent* event)
{
    // Key presses a row does not accept travel up to its parent, this panel. The test is for focus
    // on the first row itself, so Up from its DES button is not caught here.
    if (event->key() == Qt::Key_Up && !m_rows.isEmpty() && m_rows.first()->hasFocus()) {
        m_input->setFocus(Qt::TabFocusReason);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only, so showing the panel again later does not pull the
    // keyboard away from elsewhere.
    if (!m_focused) {
        m_focused = true;
        m_input->setFocus(Qt::OtherFocusReason);
    }
}

void SearchPanel::search(const QString& typed)
{
    // Read before takeTerm(), which may clear the results; it decides below whether there are rows
    // to remove.
    const bool hadRows = !m_state.results.isEmpty();
    const std::optional<core::Latest::Token> request = m_state.takeTerm(typed.trimmed());
    if (request) {
        core::searchSecurities(this, m_state.term,
            [this, token = *request](core::Result<QList<core::SearchResult>> answer) {
                if (!m_state.takeAnswer(token, answer))
                    return;
                renderStatus();
                renderRows();
            });
    }
    renderStatus();
    // Rows are rebuilt here only when the field was cleared. During a new search the old rows
    // stay, and the answer replaces them.
    if (hadRows && m_state.results.isEmpty())
        renderRows();
}

void SearchPanel::summonTop()
{
    // Return sends the same command as a click on the first row, and does nothing when there are
    // no results.
    if (!m_state.results.isEmpty())
        emit commandRequested(summonLine(m_state.results.first(), QStringLiteral("GP")));
}

void SearchPanel::renderStatus()
{
    for (QLabel* line : std::as_const(m_status)) {
        // deleteLater() waits for the event loop, so the old line is hidden at once to keep it
        // from showing beside the new ones.
        line->hide();
        line->deleteLater();
    }
    m_status.clear();
    for (const SearchStatus& status : searchStatus(m_state)) {
        QLabel* line = theme::plainLabel(status.text, this);
        line->setObjectName(QStringLiteral("status"));
        line->setWordWrap(true);
        theme::setRole(line, status.error ? "fn-error" : "fn-loading");
        m_statusBox->addWidget(line);
        m_status.append(line);
    }
}

void SearchPanel::renderRows()
{
    // The keyboard on a row that goes returns to the field rather than wandering on.
    const bool onRow = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const SearchRowView* row) {
        // isAncestorOf() covers focus on the DES button inside a row but does not count the row
        // itself, hence the second test.
        return row->isAncestorOf(QApplication::focusWidget()) || row->hasFocus();
    });
    if (onRow)
        m_input->setFocus(Qt::OtherFocusReason);
    for (SearchRowView* row : std::as_const(m_rows)) {
        // A row may be inside its own click handler.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const core::SearchResult& hit : std::as_const(m_state.results)) {
        auto* row = new SearchRowView(hit, this);
        // The hit is captured by value: m_state.results may be replaced while this row still
        // exists, and a reference into it would dangle.
        connect(row, &SearchRowView::functionRequested, this,
            [this, hit](const QString& fn) { emit commandRequested(summonLine(hit, fn)); });
        m_rowsBox->addWidget(row);
        // Appended in result order, so m_rows.first() is the top hit that the Up and Down handling
        // relies on.
        m_rows.append(row);
    }
}

} // namespace verdanix::ui
