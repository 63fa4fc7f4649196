/*
 * Shows the watched symbols as rows, offers entitled feeds not yet watched as chips, and takes
 * typed symbols. The remove buttons, chips and input don't change the list themselves; they emit
 * toggled with a symbol. The view changes when the gateway state signals a new watchlist or new
 * entitlements, and rebuild then recreates the rows and chips from that state. A click on a row is
 * a separate path, which announces the symbol through SymbolPick.
 */
#include "components/functions/WatchManager.h"

#include "components/functions/ViewParts.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/Hint.h"
#include "components/panel/SymbolPick.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/feeds.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

// A watched line and the empty note in its place get the same room above and below.
constexpr QMargins LINE { 0, 4, 0, 4 };

} // namespace

// Keeps the entitlements that start with the feed prefix and strips it, in their original order.
// Other entitlements are skipped, and the prefix match is case-sensitive.
QStringList watchFeeds(const QStringList& entitlements)
{
    QStringList feeds;
    for (const QString& code : entitlements)
        if (code.startsWith(core::FEED_PREFIX))
            feeds.append(code.mid(core::FEED_PREFIX.size()));
    return feeds;
}

// Compares by exact text, so case matters. With feeds A, B and C and a watchlist of B, the chips
// are A and C.
QStringList quickAdd(const QStringList& entitlements, const QStringList& watchlist)
{
    QStringList chips;
    for (const QString& feed : watchFeeds(entitlements))
        if (!watchlist.contains(feed))
            chips.append(feed);
    return chips;
}

// Trims before testing for empty, so input of blanks alone gives nullopt. The text " abc " becomes
// "ABC".
std::optional<QString> watchEntry(const QString& text)
{
    const QString symbol = text.trimmed().toUpper();
    if (symbol.isEmpty())
        return std::nullopt;
    return symbol;
}

// The state is a QObject and can't be copied, so the widget works on the caller's object, which
// has to outlive it.
WatchManager::WatchManager(const core::GatewayState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_watching(sectionLabel(QString(), this))
    , m_watchRows(new QVBoxLayout)
    , m_empty(
          theme::plainLabel(QStringLiteral("empty — monitor is showing all entitled feeds"), this))
    , m_quickLabel(sectionLabel(QStringLiteral("ENTITLED · QUICK ADD"), this))
    , m_chipBox(new QWidget(this))
    , m_input(new QLineEdit(this))
{
    setObjectName(QStringLiteral("WatchManager"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::BODY);
    column->setSpacing(0);

    column->addWidget(new Hint(
        { hintText(QStringLiteral("MARKET MONITOR shows these symbols — an empty list shows "
                                  "every entitled feed. Toggle from the command bar with ")),
            hintBold(QStringLiteral("SYM W")), hintText(QStringLiteral(".")) },
        this));
    column->addSpacing(12);
    m_watching->setObjectName(QStringLiteral("watching"));
    column->addWidget(m_watching);
    column->addSpacing(6);
    m_watchRows->setSpacing(0);
    // Row widgets are put into this nested layout, which keeps them between the heading and the
    // empty note however often they are rebuilt.
    column->addLayout(m_watchRows);
    m_empty->setObjectName(QStringLiteral("empty"));
    theme::setRole(m_empty, "muted");
    applyFont(m_empty, style::HINT);
    m_empty->setContentsMargins(LINE);
    column->addWidget(m_empty);

    column->addSpacing(14);
    m_quickLabel->setObjectName(QStringLiteral("quickAdd"));
    column->addWidget(m_quickLabel);
    column->addSpacing(6);
    // Constructing the layout on the chip box installs it there. rebuild fetches it with layout(),
    // so this must happen before the first rebuild.
    auto* flow = new FlowLayout(m_chipBox, 6, 6);
    flow->setContentsMargins(style::FLUSH);
    column->addWidget(m_chipBox);

    column->addSpacing(14);
    m_input->setObjectName(QStringLiteral("add"));
    m_input->setAccessibleName(QStringLiteral("symbol to watch"));
    theme::setRole(m_input, "wl-input");
    applyFont(m_input, style::VALUE);
    theme::setUpperCase(m_input);
    theme::setPlaceholder(m_input, QStringLiteral("add symbol…"));
    m_input->setFixedWidth(180);
    column->addWidget(m_input, 0, Qt::AlignLeft);
    column->addStretch(1);

    connect(m_input, &QLineEdit::returnPressed, this, &WatchManager::submit);
    connect(&m_state, &core::GatewayState::watchlistChanged, this, &WatchManager::rebuild);
    connect(&m_state, &core::GatewayState::entitlementsChanged, this, &WatchManager::rebuild);
    // The signals report later changes only, so the first fill is done by hand, once all the
    // widgets and layouts exist.
    rebuild();
}

// Blank input is ignored and left in the field. Otherwise the field is cleared before the signal
// goes out. As the signal toggles, entering a symbol that is already watched asks for its removal.
void WatchManager::submit()
{
    const std::optional<QString> symbol = watchEntry(m_input->text());
    if (!symbol)
        return;
    m_input->clear();
    emit toggled(*symbol);
}

// A widget that took the press also gets the release when the pointer has moved off it, so the
// position is checked: dragging out of the row before letting go cancels the click. The event is
// passed on, not consumed.
bool WatchManager::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<QWidget*>(watched);
    if (row && m_rows.contains(row) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && row->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        SymbolPick::announce(row, row->property("symbol").toString());
    return QWidget::eventFilter(watched, event);
}

void WatchManager::rebuild()
{
    // Rows and chips go later: the button that asked for this may still be in its handler.
    for (QWidget* w : std::as_const(m_rows)) {
        // Hidden at once, because deletion waits for the event loop and a hidden widget takes no
        // room in the box layout. The old row would otherwise show beside its replacement.
        w->hide();
        w->deleteLater();
    }
    for (QPushButton* chip : std::as_const(m_chips)) {
        // Taken out of the flow layout now, so that it holds just the new chips when they are
        // added below.
        m_chipBox->layout()->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    // Emptying the lists also makes eventFilter ignore rows that still await deletion, since it
    // acts on members of m_rows only.
    m_rows.clear();
    m_removes.clear();
    m_chips.clear();

    const QStringList& watched = m_state.watchlist();
    m_watching->setText(QStringLiteral("WATCHING (%1)").arg(watched.size()));
    for (const QString& symbol : watched) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("watchRow"));
        theme::setRole(row, "watch-row");
        row->setAttribute(Qt::WA_StyledBackground);
        // The symbol travels with the row as a property, which is where eventFilter reads it back.
        row->setMaximumWidth(280);
        // A click on the row (not its ✕) retargets the panels linked with this one.
        row->setProperty("symbol", symbol);
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(LINE);
        QLabel* label = theme::plainLabel(symbol, row);
        label->setObjectName(QStringLiteral("symbol"));
        setTone(label, Tone::Amber);
        line->addWidget(label, 1);
        QPushButton* remove
            = glyphButton(QStringLiteral("✕"), QStringLiteral("remove ") + symbol, row);
        // The symbol is captured by value, because the loop's reference is gone by the time the
        // button is clicked.
        connect(remove, &QPushButton::clicked, this, [this, symbol] { emit toggled(symbol); });
        line->addWidget(remove);
        m_watchRows->addWidget(row);
        m_rows.append(row);
        m_removes.append(remove);
    }
    m_empty->setVisible(watched.isEmpty());

    const QStringList chips = quickAdd(m_state.entitlements(), watched);
    for (const QString& symbol : chips) {
        // The label goes through buttonText so that an ampersand in a symbol is shown; the signal
        // below carries the symbol unescaped.
        auto* chip = new QPushButton(buttonText(QStringLiteral("+ ") + symbol), m_chipBox);
        theme::setRole(chip, "wl-chip");
        applyFont(chip, style::HINT);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        connect(chip, &QPushButton::clicked, this, [this, symbol] { emit toggled(symbol); });
        m_chipBox->layout()->addWidget(chip);
        m_chips.append(chip);
    }
    // The heading and chip box hide together when every entitled feed is already watched or there
    // are none.
    m_quickLabel->setVisible(!chips.isEmpty());
    m_chipBox->setVisible(!chips.isEmpty());
}

} // namespace verdanix::ui
