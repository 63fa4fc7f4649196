/*
 * Turns the palette constants into what Qt draws with: a style sheet, palettes and fonts, plus
 * per-widget settings that survive style sheet polishing. The style sheet is plain text whose
 * colour tokens are looked up in one table while it is loaded. Fonts and placeholder colours are
 * held by two shared event filters, which wait for Qt to change a widget and then put the wanted
 * value back. A kept font lives in a dynamic property of the widget itself, so the font setters
 * build on each other in either order. Roles and states are dynamic properties too, and take
 * effect by polishing the widget again.
 */
#include "theme.h"

#include "FocusStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace verdanix::ui::theme {

namespace {

Q_LOGGING_CATEGORY(lcTheme, "verdanix.theme")

constexpr const char* KEPT_FONT = "verdanixKeptFont";

/// Puts a widget's kept font back after the style sheet re-resolved it.
class FontKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast below relies on keepFont, which installs this filter on widgets alone.
        if (event->type() == QEvent::FontChange) {
            auto* w = static_cast<QWidget*>(watched);
            const QVariant kept = w->property(KEPT_FONT);
            // Setting the same font again sends no further change, so this cannot loop.
            if (kept.isValid() && w->font() != kept.value<QFont>())
                w->setFont(kept.value<QFont>());
        }
        // The event goes on to the widget, which still has to lay itself out for the change.
        return false;
    }
};

/// Puts a field's placeholder colour back after the style sheet derived another one.
class PlaceholderKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            applyPlaceholderColor(static_cast<QWidget*>(watched));
        return false;
    }

public:
    // Works on a copy and writes it back once, after all three groups are compared, as a palette
    // holds a separate placeholder colour for each.
    static void applyPlaceholderColor(QWidget* w)
    {
        QPalette p = w->palette();
        bool changed = false;
        for (QPalette::ColorGroup group :
            { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            if (p.color(group, QPalette::PlaceholderText) != FAINT) {
                p.setColor(group, QPalette::PlaceholderText, FAINT);
                changed = true;
            }
        }
        // Setting an equal palette sends no further change, so this cannot loop.
        if (changed)
            w->setPalette(p);
    }
};

// One filter serves all widgets and belongs to the application object. When that is destroyed the
// QPointer turns null, so a later call makes a new filter instead of returning a dangling one.
FontKeeper* fontKeeper()
{
    static QPointer<FontKeeper> instance;
    if (!instance)
        instance = new FontKeeper(QCoreApplication::instance());
    return instance;
}

// Prefers the stored font because widget->font() may at that moment be what the style sheet
// resolved, not what was asked for.
QFont keptFont(const QWidget* widget)
{
    const QVariant kept = widget->property(KEPT_FONT);
    return kept.isValid() ? kept.value<QFont>() : widget->font();
}

void keepFont(QWidget* widget, const QFont& font)
{
    // Stored before setFont below: that call sends FontChange at once, and the filter would
    // otherwise find the previous font here and put it back.
    widget->setProperty(KEPT_FONT, QVariant::fromValue(font));
    widget->removeEventFilter(fontKeeper());
    widget->installEventFilter(fontKeeper());
    widget->setFont(font);
}

// Property selectors are matched when a widget is polished, so a changed property shows only after
// this. Polishing may also reset font and placeholder, which the filters then restore.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

// A name must fit the token pattern in substituteColors: a lower-case letter, then lower-case
// letters, digits or hyphens. Constants with their own alpha, such as VOLUME_UP, are not listed,
// so the style sheet cannot name them.
const QList<NamedColor>& namedColors()
{
    static const QList<NamedColor> table {
        { "bg", BG },
        { "panel", PANEL },
        { "border", BORDER },
        { "row", ROW },
        { "amber", AMBER },
        { "green", GREEN },
        { "text", TEXT },
        { "muted", MUTED },
        { "red", RED },
        { "down", DOWN },
        { "black", BLACK },
        { "white", WHITE },
        { "faint", FAINT },
        { "meta", META },
        { "dim-text", DIM_TEXT },
        { "head", HEAD },
        { "rail", RAIL },
        { "selected", SELECTED },
        { "neutral", NEUTRAL },
        { "guide", GUIDE },
        { "grid", GRID },
        { "warm", WARM },
        { "blue", BLUE },
        { "violet", VIOLET },
        { "yellow", YELLOW },
        { "orange", ORANGE },
        { "teal", TEAL },
        { "hist-up", HIST_UP },
        { "hist-down", HIST_DOWN },
        { "light", LIGHT },
        { "soft-red", SOFT_RED },
    };
    return table;
}

QString substituteColors(const QString& sheet)
{
    // The name is matched greedily, so "@dim-text" is looked up whole. The second group holds the
    // digits after a slash and stays empty without one.
    static const QRegularExpression token(QStringLiteral(R"(@([a-z][a-z0-9-]*)(?:/(\d{1,3}))?)"));
    QString out;
    out.reserve(sheet.size());
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = token.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(sheet).mid(from, m.capturedStart() - from);
        // Moved past the token before the lookup, so the branches that continue early also resume
        // at the right place.
        from = m.capturedEnd();
        const QString name = m.captured(1);
        const NamedColor* found = nullptr;
        for (const NamedColor& c : namedColors()) {
            if (name == QLatin1String(c.name)) {
                found = &c;
                break;
            }
        }
        if (!found) {
            qCWarning(lcTheme) << "style sheet names an unknown colour" << m.captured(0);
            out += m.captured(0);
            continue;
        }
        if (m.captured(2).isEmpty()) {
            out += found->color.name();
            continue;
        }
        // Three digits at most, so toInt cannot overflow; 250 counts as 100.
        const int percent = std::min(100, m.captured(2).toInt());
        const QColor& c = found->color;
        // Alpha is written on a 0 to 255 scale: "@amber/50" gives 127.5, rounded to 128, hence
        // "rgba(255, 176, 0, 128)".
        out += QStringLiteral("rgba(%1, %2, %3, %4)")
                   .arg(c.red())
                   .arg(c.green())
                   .arg(c.blue())
                   .arg(qRound(255.0 * percent / 100.0));
    }
    // The text after the last token, or the whole sheet when it has none.
    out += QStringView(sheet).mid(from);
    return out;
}

// A missing resource is logged and yields an empty sheet, so the caller carries on unstyled.
QString styleSheet()
{
    QFile file(QStringLiteral(":/ui/styles.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcTheme) << "the style sheet is missing from the resources";
        return {};
    }
    return substituteColors(QString::fromUtf8(file.readAll()));
}

QPalette palette()
{
    QPalette p;
    p.setColor(QPalette::Window, PANEL);
    p.setColor(QPalette::WindowText, TEXT);
    p.setColor(QPalette::Base, BG);
    p.setColor(QPalette::AlternateBase, PANEL);
    p.setColor(QPalette::Text, TEXT);
    p.setColor(QPalette::Button, PANEL);
    p.setColor(QPalette::ButtonText, TEXT);
    p.setColor(QPalette::ToolTipBase, PANEL);
    p.setColor(QPalette::ToolTipText, TEXT);
    p.setColor(QPalette::Highlight, AMBER);
    p.setColor(QPalette::HighlightedText, BLACK);
    p.setColor(QPalette::Link, BLUE);
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        p.setColor(group, QPalette::PlaceholderText, FAINT);
    // Must follow the calls above: setColor without a group writes all three groups and would
    // overwrite these disabled colours.
    for (QPalette::ColorRole role : { QPalette::Text, QPalette::ButtonText, QPalette::WindowText })
        p.setColor(QPalette::Disabled, role, MUTED);
    return p;
}

// `name` is the key linkColor searches for, so changing one orphans panels stored with it, while
// `label` is free to change. The names are separate from the style sheet's: "blue" is #4a90ff here
// and #5aa9e6 there.
const QList<LinkColor>& linkColors()
{
    static const QList<LinkColor> colors {
        { "blue", "Blue", QColor(0x4a, 0x90, 0xff) },
        { "cyan", "Cyan", QColor(0x2f, 0xd0, 0xf0) },
        { "violet", "Violet", QColor(0xb0, 0x7c, 0xff) },
        { "magenta", "Magenta", QColor(0xff, 0x5f, 0xd2) },
        { "silver", "Silver", QColor(0xc8, 0xcc, 0xd4) },
        { "brown", "Brown", QColor(0xa0, 0x78, 0x5a) },
    };
    return colors;
}

// The match is exact and case-sensitive; callers can tell a miss by QColor::isValid().
QColor linkColor(const QString& name)
{
    for (const LinkColor& link : linkColors()) {
        if (name == QLatin1String(link.name))
            return link.color;
    }
    return {};
}

dock::DockPalette dockPalette()
{
    dock::DockPalette p;
    p.gap = BORDER;
    p.panel = PANEL;
    p.strip = BLACK;
    p.tabText = MUTED;
    p.activeTabText = AMBER;
    p.inactiveTab = HEAD;
    p.inactiveTabText = DIM_TEXT;
    p.divider = BORDER;
    p.accent = AMBER;
    p.icon = MUTED;
    p.iconHover = TEXT;
    p.iconHoverBackground = SELECTED;
    return p;
}

// Families are tried in order, and the style hint steers Qt's choice when none is installed. `px`
// must be positive, as Qt rejects other pixel sizes.
QFont font(int px, int weight, qreal letterSpacingPx)
{
    QFont f;
    f.setFamilies({ QStringLiteral("SF Mono"), QStringLiteral("JetBrains Mono"),
        QStringLiteral("Menlo"), QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("monospace") });
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacingPx != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingPx);
    return f;
}

void setFont(QWidget* widget, int px, int weight, qreal letterSpacingPx)
{
    QFont f = font(px, weight, letterSpacingPx);
    // The font is built anew, so capitalization is the one attribute carried over from the kept
    // font.
    f.setCapitalization(keptFont(widget).capitalization());
    keepFont(widget, f);
}

// Starts from the kept font, so size, weight and spacing stay; false shows the text as written.
void setUpperCase(QWidget* widget, bool upper)
{
    QFont f = keptFont(widget);
    f.setCapitalization(upper ? QFont::AllUppercase : QFont::MixedCase);
    keepFont(widget, f);
}

void setPlaceholder(QLineEdit* field, const QString& text)
{
    static QPointer<PlaceholderKeeper> keeper;
    if (!keeper)
        keeper = new PlaceholderKeeper(QCoreApplication::instance());
    field->setPlaceholderText(text);
    field->removeEventFilter(keeper);
    field->installEventFilter(keeper);
    // The filter reacts only to later palette changes, so the first colouring is done here.
    PlaceholderKeeper::applyPlaceholderColor(field);
}

void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
    repolish(widget);
}

void setStyleState(QWidget* widget, const char* name, const QVariant& value)
{
    // Polishing is costly and this may be called with an unchanged value. A property never set
    // reads as an invalid QVariant, so a first valid value gets through.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    repolish(widget);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so the text is never examined under the default format, which detects
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text) { return dock::theme::plainToolTip(text); }

void setPlainToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(plainToolTip(text));
    widget->setAccessibleDescription(text);
}

// Each call makes a new object without a parent; the caller owns it until it hands it on, for
// instance to QApplication::setStyle.
QStyle* createStyle() { return new FocusStyle; }

void applyApplicationFont() { QApplication::setFont(font(13)); }

} // namespace verdanix::ui::theme
