#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace verdanix::ui {

class FlowLayout;

/// A small framed selector button: 1 px frame in the border colour, muted 9 px text with 1 px
/// letter spacing, padded 1 px × 6 px; amber text when hovered; when active, text and frame in
/// its accent (amber unless given); when disabled, text in the border colour and no hover change.
/// It paints itself from the palette, so no style sheet can change its look.
class Chip final : public QPushButton
{
    Q_OBJECT
public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);

    void setAccent(const QColor& accent)
    {
        m_accent = accent;
        update();
    }
    const QColor& accent() const { return m_accent; }
    /// The colours it paints with now.
    QColor textColor() const;
    QColor frameColor() const;
    bool hovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_accent;
    bool m_hovered = false;
};

/// One chip of a row: its key (reported on click) and its text.
struct ChipItem
{
    QString key;
    QString label;
    std::optional<QColor> accent; ///< the active look's colour; amber when none
};

/// A wrapping row of chips (4 px gaps). Single-select shows one active chip, multi-select any
/// set. A click only reports the chip's key: the owner decides what becomes active.
class Chips final : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Single, Multi };

    explicit Chips(Mode mode = Mode::Single, QWidget* parent = nullptr);
    /// Single-select chips labelled by their keys.
    explicit Chips(const QStringList& keys, QWidget* parent = nullptr);

    void setItems(const QList<ChipItem>& items);
    QStringList keys() const { return m_order; }

    /// Single-select: the active chip ("" for none).
    void setActive(const QString& key);
    const QString& active() const { return m_active; }
    /// Multi-select: the active chips.
    void setActiveKeys(const QSet<QString>& keys);

    /// Disables `key` with `tooltip` (saying why); every other chip is enabled. "" enables all.
    void setDisabledKey(const QString& key, const QString& tooltip);

    Chip* chip(const QString& key) const { return m_chips.value(key); }

    /// A muted 9 px note after the last chip ("+4 more"); "" removes it.
    void setNote(const QString& note);
    QLabel* note() const { return m_note; }

signals:
    void clicked(const QString& key);

private:
    void refresh();

    Mode m_mode;
    FlowLayout* m_row;
    QStringList m_order;
    QHash<QString, Chip*> m_chips;
    QString m_active;
    QSet<QString> m_activeKeys;
    QLabel* m_note = nullptr;
};

} // namespace verdanix::ui
