#include "theme.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QWidget>

namespace verdanix::ui::theme {

QFont font(int px, int weight, qreal letterSpacingPx)
{
    QFont f;
    f.setFamilies({ QStringLiteral("SF Mono"), QStringLiteral("JetBrains Mono"), QStringLiteral("Menlo"),
        QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacingPx != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingPx);
    return f;
}

void setFont(QWidget* widget, int px, int weight, qreal letterSpacingPx)
{
    const QFont::Capitalization caps = widget->font().capitalization();
    QFont f = font(px, weight, letterSpacingPx);
    f.setCapitalization(caps);
    widget->setFont(f);
}

void setUpperCase(QWidget* widget, bool upper)
{
    QFont f = widget->font();
    f.setCapitalization(upper ? QFont::AllUppercase : QFont::MixedCase);
    widget->setFont(f);
}

void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString styleSheet()
{
    QFile file(QStringLiteral(":/ui/styles.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void applyApplicationFont()
{
    QApplication::setFont(font(13));
}

} // namespace verdanix::ui::theme
