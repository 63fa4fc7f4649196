/*
 * Draws small selector buttons and keeps a wrapping row of them in step with the active keys its
 * owner sets. A click first puts the checked looks back and then reports the key; the owner
 * answers with setActive or setActiveKeys, which refresh the row. One container finds a chip by
 * key and another keeps the given order, and setItems rebuilds both. The disabled state lives on
 * the chips themselves, so setDisabledKey has to be called again after setItems.
 */
#include "components/panel/Chips.h"

#include "FocusStyle.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QLabel>
#include <QPainter>

namespace verdanix::ui {

namespace {
constexpr int PAD_H = 6;
constexpr int PAD_V = 1;
} // namespace

Chip::Chip(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_accent(theme::AMBER)
{
    setObjectName(QStringLiteral("chip"));
    applyFont(this, style::CAPTION);
    // The checked flag holds the active state, which textColor and frameColor read.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, never focused by a click, which leaves the keyboard where the user typed.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor Chip::textColor() const
{
    // The order sets the priority: disabled beats active, and active beats hovered.
    if (!isEnabled())
        return theme::BORDER;
    if (isChecked())
        return m_accent;
    return m_hovered ? theme::AMBER : theme::MUTED;
}

QColor Chip::frameColor() const { return isEnabled() && isChecked() ? m_accent : theme::BORDER; }

QSize Chip::sizeHint() const
{
    const QFontMetrics fm(font());
    // The last 2 is the frame, 1 px on each side: a 30 px text gives 30 + 12 + 2 = 44.
    return { fm.horizontalAdvance(text()) + 2 * PAD_H + 2, fm.height() + 2 * PAD_V + 2 };
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(frameColor());
    // A 1 px outline is drawn one pixel beyond the rectangle's right and bottom, so both are
    // pulled in to stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(textColor());
    p.setFont(font());
    p.drawText(
        rect().adjusted(1 + PAD_H, 1 + PAD_V, -1 - PAD_H, -1 - PAD_V), Qt::AlignCenter, text());
    // On a chip already framed in amber (the active one) the mark is a second ring inside.
    FocusStyle::drawFocusMark(
        p, this, frameColor() == theme::AMBER ? rect().adjusted(1, 1, -1, -1) : QRect());
}

void Chip::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_hovered = true;
    update();
}

void Chip::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    update();
}

Chips::Chips(Mode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_row(new FlowLayout(this, 4, 4))
{
    setObjectName(QStringLiteral("Chips"));
    m_row->setContentsMargins(style::FLUSH);
}

Chips::Chips(const QStringList& keys, QWidget* parent)
    : Chips(Mode::Single, parent)
{
    QList<ChipItem> items;
    for (const QString& key : keys)
        items.append({ key, key, std::nullopt });
    setItems(items);
}

void Chips::setItems(const QList<ChipItem>& items)
{
    for (Chip* chip : std::as_const(m_chips)) {
        // Taken out of the layout and hidden at once, because deletion waits for the event loop
        // and the old chip would otherwise stay visible beside the new ones.
        m_row->removeWidget(chip);
        chip->hide();
        // The chip that was clicked may still be inside its handler.
        chip->deleteLater();
    }
    m_chips.clear();
    m_order.clear();
    for (const ChipItem& item : items) {
        auto* chip = new Chip(item.label, this);
        if (item.accent)
            chip->setAccent(*item.accent);
        // A click must not toggle the look by itself: the owner sets what is active.
        connect(chip, &QPushButton::clicked, this, [this, key = item.key] {
            // Qt has already flipped the checked flag, and this sets it back. The signal goes
            // last, since its receiver may call setItems and replace the chips.
            refresh();
            emit clicked(key);
        });
        m_row->addWidget(chip);
        // Keys must be unique within a row: the hash holds one chip per key.
        m_chips.insert(item.key, chip);
        m_order.append(item.key);
    }
    // The new chips were added behind the note, so it is moved to the end again.
    if (m_note && !m_note->text().isEmpty()) {
        m_row->removeWidget(m_note);
        m_row->addWidget(m_note);
    }
    // The active keys outlive a rebuild, so a key that is still present shows as active at once.
    refresh();
}

void Chips::setNote(const QString& note)
{
    // Created on first use; until then note() returns null.
    if (!m_note) {
        m_note = theme::plainLabel(QString(), this);
        m_note->setObjectName(QStringLiteral("note"));
        theme::setRole(m_note, "muted");
        applyFont(m_note, style::CAPTION);
    }
    // Removed before it is added again, so the layout never holds it twice and it ends up after
    // the last chip.
    m_row->removeWidget(m_note);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    if (!note.isEmpty())
        m_row->addWidget(m_note);
}

void Chips::setActive(const QString& key)
{
    m_active = key;
    refresh();
}

void Chips::setActiveKeys(const QSet<QString>& keys)
{
    m_activeKeys = keys;
    refresh();
}

void Chips::setDisabledKey(const QString& key, const QString& tooltip)
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // Each chip is set either way, so moving the disabled key also clears the former chip's
        // tooltip, description and cursor.
        const bool off = it.key() == key;
        it.value()->setEnabled(!off);
        it.value()->setToolTip(off ? theme::plainToolTip(tooltip) : QString());
        it.value()->setAccessibleDescription(off ? tooltip : QString());
        it.value()->setCursor(off ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
    }
}

void Chips::refresh()
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // Each mode reads only its own field: setActive has no visible effect in Multi, nor
        // setActiveKeys in Single.
        const bool on
            = m_mode == Mode::Single ? it.key() == m_active : m_activeKeys.contains(it.key());
        it.value()->setChecked(on);
        it.value()->update();
    }
}

} // namespace verdanix::ui
