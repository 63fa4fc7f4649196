#include "components/panel/TextFit.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>

#include <cmath>

namespace verdanix::ui {

int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int lineWidth(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())));
    // A label lays rich text out in a document without margins, in its own font.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label->font());
    doc.setHtml(label->text());
    return int(std::ceil(doc.idealWidth()));
}

int fieldWidthFor(const QLineEdit* field, const QString& text)
{
    // As the field measures itself: its text, its 2 px inner margins and text margins, then the
    // style's frame and padding around that.
    const QMargins margins = field->textMargins();
    const int inner = int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(text))) + 2 * 2
        + margins.left() + margins.right();
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame()
        ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
        : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return field->style()
        ->sizeFromContents(
            QStyle::CT_LineEdit, &option, QSize(inner, field->fontMetrics().height()), field)
        .width();
}

} // namespace verdanix::ui
