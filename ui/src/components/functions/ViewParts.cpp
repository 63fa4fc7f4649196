#include "components/functions/ViewParts.h"

#include "components/panel/Spans.h"
#include "theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace verdanix::ui {

namespace {
class PlaceholderKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::Polish) {
            auto* field = static_cast<QLineEdit*>(watched);
            // Setting the same colour again sends no further change, so this cannot loop.
            if (field->palette().color(QPalette::PlaceholderText) != theme::FAINT) {
                QPalette p = field->palette();
                p.setColor(QPalette::PlaceholderText, theme::FAINT);
                field->setPalette(p);
            }
        }
        return false;
    }
};

PlaceholderKeeper* keeper()
{
    static QPointer<PlaceholderKeeper> instance;
    if (!instance)
        instance = new PlaceholderKeeper(QCoreApplication::instance());
    return instance;
}
} // namespace

void setFaintPlaceholder(QLineEdit* field, const QString& text)
{
    field->setPlaceholderText(text);
    field->removeEventFilter(keeper());
    field->installEventFilter(keeper());
    QPalette p = field->palette();
    p.setColor(QPalette::PlaceholderText, theme::FAINT);
    field->setPalette(p);
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = theme::plainLabel(text, parent);
    theme::setRole(label, "wl-section");
    theme::setFont(label, 10, QFont::Normal, 1);
    return label;
}

QString buttonText(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QPushButton* glyphButton(const QString& glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    theme::setRole(button, "wl-remove");
    button->setToolTip(plainToolTip(tooltip));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    return button;
}

} // namespace verdanix::ui
