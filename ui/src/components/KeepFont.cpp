/*
 * Holds a font on a widget against later changes. Both public functions build a font and hand it
 * to keep(), which stores it as a property of the widget and installs one shared event filter; on
 * a FontChange the filter puts the stored font back. Each function starts from what was kept
 * before, so size and upper case can be set in either order.
 */
#include "components/KeepFont.h"

#include "theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace verdanix::ui {

namespace {

constexpr const char* KEPT = "verdanixKeptFont";

class FontKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange) {
            auto* w = static_cast<QWidget*>(watched);
            const QVariant kept = w->property(KEPT);
            // Setting the same font again sends no further change, so this cannot loop.
            if (kept.isValid() && w->font() != kept.value<QFont>())
                w->setFont(kept.value<QFont>());
        }
        return false;
    }
};

FontKeeper* keeper()
{
    // The filter dies with the application object; QPointer then reads null and the next call
    // makes a new one.
    static QPointer<FontKeeper> instance;
    if (!instance)
        instance = new FontKeeper(QCoreApplication::instance());
    return instance;
}

void keep(QWidget* widget, const QFont& font)
{
    // Stored before setFont(), or the filter would answer that change with the previous font.
    widget->setProperty(KEPT, QVariant::fromValue(font));
    widget->removeEventFilter(keeper());
    widget->installEventFilter(keeper());
    widget->setFont(font);
}

} // namespace

void keepFont(QWidget* widget, int px, int weight, qreal letterSpacingPx)
{
    QFont f = theme::font(px, weight, letterSpacingPx);
    const QVariant kept = widget->property(KEPT);
    f.setCapitalization(
        kept.isValid() ? kept.value<QFont>().capitalization() : widget->font().capitalization());
    keep(widget, f);
}

void keepUpperCase(QWidget* widget)
{
    const QVariant kept = widget->property(KEPT);
    QFont f = kept.isValid() ? kept.value<QFont>() : widget->font();
    f.setCapitalization(QFont::AllUppercase);
    keep(widget, f);
}

} // namespace verdanix::ui
