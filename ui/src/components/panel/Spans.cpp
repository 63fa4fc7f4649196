/*
 * Composes styled pieces into one line, either as HTML for a label or as bare text.
 */
#include "components/panel/Spans.h"

namespace verdanix::ui {

QString richText(const Spans& spans, const QColor& plain)
{
    // pre-wrap keeps the blanks between pieces exactly as the pieces carry them.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const Span& s : spans) {
        QString style = QStringLiteral("color:%1;").arg(toneColor(s.tone, plain).name());
        // A size of 0 writes no font-size, so the piece inherits the label's own.
        if (s.px > 0)
            style += QStringLiteral("font-size:%1px;").arg(s.px);
        if (s.bold)
            style += QStringLiteral("font-weight:700;");
        // Both arguments are filled in one pass, so a "%1" inside the text stays literal; escaping
        // turns "a<b" into "a&lt;b".
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, s.text.toHtmlEscaped());
    }
    return html + QStringLiteral("</span>");
}

QString plainText(const Spans& spans)
{
    QString out;
    for (const Span& s : spans)
        out += s.text;
    return out;
}

} // namespace verdanix::ui
