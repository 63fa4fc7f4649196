/*
 * Checks the colours, fonts, tooltips and focus marks of the interface against fixed values, from
 * the text of the style sheet down to painted pixels. The first three tests work on strings and
 * palettes alone; the later ones build widgets and look at what Qt resolves, shows or draws. Tests
 * that depend on the application's style sheet create a test::AppStyle before their widgets, so it
 * outlives them. The last two tests share a fixture that supplies the gateway the views need.
 */
#include "AppStyle.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/frame/FunctionRegistry.h"
#include "components/frame/Login.h"
#include "components/functions/AlertsPanel.h"
#include "components/functions/PortfolioPanel.h"
#include "dock/DockTheme.h"
#include "theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace verdanix;

TEST(Theme, TheStyleSheetNamesEveryColourByThePalette)
{
    QFile file(":/ui/styles.qss");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString raw = QString::fromUtf8(file.readAll());
    // No colour of its own: neither "#rgb" literals nor rgb()/rgba() nor colour keywords.
    static const QRegularExpression literal(
        R"(#[0-9a-fA-F]{3,8}\b|\brgba?\s*\(|:\s*(black|white|red|green|blue|gray|grey)\b)");
    const QRegularExpressionMatch found = literal.match(raw);
    EXPECT_FALSE(found.hasMatch()) << found.captured(0).toStdString();

    // Every name it uses is in the palette, so nothing is left after loading.
    const QString loaded = ui::theme::styleSheet();
    // An unknown name is left in the sheet with its "@", as the substitution table below shows, so
    // a mistyped colour is found here.
    static const QRegularExpression token(R"(@[a-z])");
    EXPECT_FALSE(token.match(loaded).hasMatch()) << token.match(loaded).captured(0).toStdString();
    EXPECT_TRUE(loaded.contains("#AlertToast { background: #1a1606; border: 1px solid #ffb000; }"));
}

TEST(Theme, SubstitutionTable)
{
    // The number after the slash is an opacity in percent, turned into an alpha of 0 to 255: 60
    // gives 255 * 0.60 = 153. A hyphen belongs to the name, so "@dim-text" is looked up whole. A
    // "#name" selector passes through unchanged.
    const struct
    {
        const char* sheet;
        const char* loaded;
    } rows[] = {
        { "color: @amber;", "color: #ffb000;" },
        { "color: @text; border: 1px solid @border;",
            "color: #d0d0d0; border: 1px solid #1f1f1f;" },
        { "background: @amber/60;", "background: rgba(255, 176, 0, 153);" },
        { "background: @black/0;", "background: rgba(0, 0, 0, 0);" },
        { "color: @dim-text;", "color: #9a9a9a;" },
        { "color: @nosuch;", "color: @nosuch;" }, // left as it is, and logged
        { "QLabel#name { color: @faint; }", "QLabel#name { color: #444444; }" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sheet);
        EXPECT_EQ(ui::theme::substituteColors(r.sheet), QString::fromUtf8(r.loaded));
    }
}

TEST(Theme, TheDockIsHandedTheTerminalsColours)
{
    const dock::DockPalette p = ui::theme::dockPalette();
    const struct
    {
        const char* name;
        QColor given;
        const char* expected;
    } rows[] = {
        { "gap between groups", p.gap, "#1f1f1f" },
        { "panel", p.panel, "#101010" },
        { "tab strip", p.strip, "#000000" },
        { "hidden tab text", p.tabText, "#6a6a6a" },
        { "active tab text", p.activeTabText, "#ffb000" },
        { "visible tab of an inactive group", p.inactiveTab, "#0c0c0c" },
        { "its text", p.inactiveTabText, "#9a9a9a" },
        { "accent", p.accent, "#ffb000" },
        { "icon hover background", p.iconHoverBackground, "#1d1d1d" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // QColor::name() gives lower-case "#rrggbb" without the alpha, so the expected values must
        // be written that way.
        EXPECT_EQ(r.given.name(), r.expected);
    }
    // The dock's sheet is built from what it is given.
    const QString sheet = dock::theme::styleSheet(p);
    // These are the inactive tab's background and text from the table above. They must stand
    // together in one rule, which shows that each colour went to its own place.
    EXPECT_TRUE(sheet.contains("background: #0c0c0c; color: #9a9a9a;"));
    EXPECT_FALSE(sheet.contains("%"));
}

TEST(Theme, FontsAndPlaceholdersSurviveARepolishUnderTheStyleSheet)
{
    test::AppStyle style;
    QWidget parent;
    auto* label = new QLabel("LABEL", &parent);
    // The font is set before the label is shown and before its role changes, so the checks at the
    // end see what is left after both.
    ui::theme::setFont(label, 9, QFont::Bold, 1);
    auto* field = new QLineEdit(&parent);
    ui::theme::setPlaceholder(field, "type here");
    ui::theme::setRole(field, "wl-input");
    parent.show();
    // A role change re-polishes under the style sheet, which would re-resolve both.
    ui::theme::setRole(label, "muted");
    ui::theme::setRole(field, "wl-input");
    EXPECT_EQ(label->font().pixelSize(), 9);
    EXPECT_EQ(label->font().weight(), QFont::Bold);
    EXPECT_EQ(label->font().letterSpacing(), 1);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), ui::theme::MUTED);
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), ui::theme::FAINT);
    // The placeholder's colour must not spill over to typed text, which has a palette role of its
    // own.
    EXPECT_EQ(field->palette().color(QPalette::Text), ui::theme::TEXT);
}

TEST(Theme, ToolTipsShowTextFromOthersAsWritten)
{
    // The texts cover a plain word, real tags, a lone ampersand with double blanks, entities
    // already spelled out, and a tag after a line break. Each is a case where reading the text as
    // HTML, or escaping it, could change what is shown.
    for (const QString& text : { QString("Bobby"), QString("<b>x</b>"),
             QString(R"(<img src="/nonexistent">)"), QString("AT&T  two  blanks"),
             QString("&lt;b&gt; spelled out"), QString("first line\n<i>second</i>") }) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = ui::theme::plainToolTip(text);
        // Never rich text: what shows, and what a screen reader reads, is the text itself (less
        // the invisible joiners that keep Qt from reading a tag in it).
        EXPECT_FALSE(Qt::mightBeRichText(tip));
        // U+2060 is the word joiner, which has no width. It is taken out before comparing because
        // it is the one difference allowed.
        auto visible = [](QString s) { return s.remove(QChar(0x2060)); };
        EXPECT_EQ(visible(test::shownToolTip(tip)), text);
        if (!text.contains('<') && !text.contains('&')) {
            EXPECT_EQ(tip, text) << "text without markup characters stays as it is";
        }
        // Screen readers read a tooltip as the widget's description.
        QPushButton button("✕");
        button.setToolTip(tip);
        // With no accessible description set, Qt gives the tooltip in its place. The joiners reach
        // the reader too and are removed the same way.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(visible(reader->text(QAccessible::Description)), text);
    }
    EXPECT_EQ(ui::theme::plainToolTip(QString()), QString());
}

namespace {
/// The lines of `tip` as the tooltip shows them: its label, laid out by Qt, and the text of each
/// line of that layout.
QStringList shownLines(const QString& tip, int* widthPx)
{
    QWidget anchor;
    anchor.show();
    QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), tip, &anchor);
    QLabel* label = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "qtooltip_label" && w->isVisible())
            label = qobject_cast<QLabel*>(w);
    if (!label)
        return {};
    // The label shows a document laid out at its own width: lay the same out to read the lines.
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    // The document must choose between HTML and plain text as the label does, or its lines would
    // break elsewhere.
    if (Qt::mightBeRichText(tip))
        doc.setHtml(tip);
    else
        doc.setPlainText(tip);
    const int width = label->contentsRect().width() - 2 * label->margin();
    // A label without word wrap gets a width of -1, which tells the document not to break lines by
    // width.
    doc.setTextWidth(label->wordWrap() ? width : -1);
    doc.size(); // lays the document out
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line is a slice of its block's text and can end with the blank it was broken at.
            // Trimming removes that blank, and the joiners go so that callers can compare with the
            // original text.
            lines << block.text()
                         .mid(line.textStart(), line.textLength())
                         .trimmed()
                         .remove(QChar(0x2060));
        }
    }
    *widthPx = label->width();
    QToolTip::hideText();
    return lines;
}
} // namespace

TEST(Theme, ToolTipsKeepShortTextOnOneLineAndBreakLongTextAtBlanks)
{
    test::AppStyle style;
    const QString longText = "Fundamentals from the annual filings: revenue, operating income, "
                             "net income, earnings per share, assets, liabilities and cash flows, "
                             "each fiscal year ending in September, as filed in the 10-K forms.";
    const struct
    {
        QString text;
        bool oneLine;
    } cases[] = {
        { "fundamentals: 10-K FY ending 2025-09-30", true },
        { "CL=F — futures curve", true },
        { "Fed holds rates steady", true },
        { "<b>Bitcoin</b> & friends rally", true },
        { longText, false },
    };
    // The limit of 480 pixels applies to painted text, so it is measured in the tooltip's own
    // font.
    const QFontMetrics metrics(QToolTip::font());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        int width = 0;
        const QStringList lines = shownLines(ui::theme::plainToolTip(c.text), &width);
        ASSERT_FALSE(lines.isEmpty()) << "no tooltip shown";
        if (c.oneLine) {
            EXPECT_EQ(lines, QStringList { c.text });
            continue;
        }
        EXPECT_GT(lines.size(), 1);
        // Broken at blanks only: every word of the text is whole on some line, in order.
        EXPECT_EQ(
            lines.join(' ').split(' ', Qt::SkipEmptyParts), c.text.split(' ', Qt::SkipEmptyParts));
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), 480) << line.toStdString();
        // The second line's first word is added back to the first line. If the line measures 450,
        // a word of 40 gives 490 and the break was needed; a word of 20 gives 470 and shows a
        // break made too early.
        EXPECT_GT(metrics.horizontalAdvance(lines.first() + ' ' + lines[1].section(' ', 0, 0)), 480)
            << "a line takes every word that fits";
    }
}

namespace {
class ThemeOfViews : public test::ViewFixture
{
};
} // namespace

TEST_F(ThemeOfViews, EveryFieldOfEveryViewShowsItsPlaceholderInTheFaintColour)
{
    test::AppStyle style;
    int fields = 0;
    for (const ui::FnView& view : ui::fnViews()) {
        SCOPED_TRACE(view.fn.toStdString());
        std::unique_ptr<QWidget> surface(
            ui::createFnSurface(gateway(), { view.fn, QStringLiteral("AAPL"), QString() }, {}));
        // A function may have no surface to build for these arguments; it is passed over and does
        // not count as a failure.
        if (!surface)
            continue;
        surface->resize(900, 700);
        surface->show();
        for (QLineEdit* field : surface->findChildren<QLineEdit*>()) {
            if (field->placeholderText().isEmpty())
                continue;
            SCOPED_TRACE(field->placeholderText().toStdString());
            // Counting guards against an empty pass: if no view could be built, the colour checks
            // would never run.
            ++fields;
            EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), ui::theme::FAINT);
            // QPalette keeps separate colours for windows that are not active. The check above
            // reads the widget's current group, so the inactive one is asked for by name.
            EXPECT_EQ(field->palette().color(QPalette::Inactive, QPalette::PlaceholderText),
                ui::theme::FAINT);
        }
    }
    // The views with fields were all seen: the security finder, the watchlist, the alerts, the
    // entitlements, the portfolio form and the screener at least.
    EXPECT_GE(fields, 6);
}

TEST_F(ThemeOfViews, AClickedButtonShowsNoFocusFrameAndTabShowsAnOutlineOnly)
{
    test::AppStyle style;
    ui::Login login([](const core::AuthState&) {});
    ui::AlertsPanel alerts(gateway().state(), "BTC-USD");
    ui::PortfolioPanel portfolio;
    const struct
    {
        const char* name;
        QWidget* window;
        QPushButton* button;
        int clicks; // the mode switch comes back to its own text after two
    } cases[] = {
        { "login mode switch", &login, login.modeSwitch(), 2 },
        { "ARM", &alerts, ui::TestAccess::armButton(alerts), 1 },
        { "SET", &portfolio, ui::TestAccess::setButton(portfolio), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->resize(700, 500);
        c.window->show();
        // A widget gets the keyboard focus only in an active window. Waiting for that and handling
        // pending events lets the first picture show the button at rest; both halves of the test
        // compare with it.
        QApplication::setActiveWindow(c.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        QCoreApplication::processEvents();
        const QImage plain = test::snapshot(c.button);

        // The keyboard has been used in this window before the click.
        QWidget* field = c.window->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::MouseFocusReason);
        // Qt remembers for each window that the focus was moved by key, and a style may then draw
        // frames it would otherwise leave out. The click has to look plain even after that.
        QTest::keyClick(field, Qt::Key_Tab);
        for (int i = 0; i < c.clicks; ++i)
            QTest::mouseClick(c.button, Qt::LeftButton);
        QTest::mouseMove(c.window, QPoint(1, 1)); // no hover look either
        // The comparison means something only if the click really gave the button the focus.
        ASSERT_TRUE(c.button->hasFocus());
        EXPECT_EQ(test::snapshot(c.button), plain);

        // Reached by Tab: an amber outline, and inside it the button as it was.
        c.button->clearFocus();
        field->setFocus(Qt::MouseFocusReason);
        // Twelve presses are the most allowed to get from the field to the button; the assertion
        // after the loop catches a button out of reach.
        for (int i = 0; i < 12 && !c.button->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(c.button->hasFocus());
        const QImage framed = test::snapshot(c.button);
        // Grows from an empty rectangle to the box around the pixels that turned amber. Amber the
        // button already had is left out, so its own text or border cannot widen the box.
        QRect frame;
        for (int y = 0; y < framed.height(); ++y)
            for (int x = 0; x < framed.width(); ++x)
                if (framed.pixelColor(x, y) == ui::theme::AMBER
                    && plain.pixelColor(x, y) != ui::theme::AMBER)
                    frame |= QRect(x, y, 1, 1);
        // With no new amber the box stays empty and fails here, before its edges are used as pixel
        // positions.
        ASSERT_GE(frame.width(), 8);
        ASSERT_GE(frame.height(), 8);
        // The middle of each side must be amber, so the mark has to reach round the button. A
        // single line or a few scattered pixels would miss at least one of the four.
        for (const QPoint& edge :
            { QPoint(frame.center().x(), frame.top()), QPoint(frame.center().x(), frame.bottom()),
                QPoint(frame.left(), frame.center().y()),
                QPoint(frame.right(), frame.center().y()) })
            EXPECT_EQ(framed.pixelColor(edge), ui::theme::AMBER);
        // Two pixels in from the corner lies within an outline at most two pixels thick: for a box
        // starting at (3, 3) the point is (5, 5). It is compared with the resting picture, so a
        // fill of another colour fails as well.
        const QPoint inside = frame.topLeft() + QPoint(2, 2);
        EXPECT_EQ(framed.pixel(inside), plain.pixel(inside)); // nothing filled
        c.window->hide();
    }
}
