// What a screen reader is told: every widget that takes the focus has a name, panels carry their
// tab titles, glyph buttons say what they do, and tooltips are plain text.
#include "CannedReports.h"
#include "TestAccess.h"
#include "keyboard_fixture.h"

#include "components/frame/ChatPanel.h"
#include "components/panel/PanelFrame.h"
#include "dock/DockWindow.h"
#include "lib/functions.h"
#include "testing.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QListView>
#include <QPushButton>

#include <algorithm>

using namespace verdanix;
using test::KeyboardFrame;

namespace {

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Description) : QString();
}

QString describe(const QWidget* widget)
{
    QStringList path;
    for (const QWidget* w = widget; w && path.size() < 5; w = w->parentWidget())
        path << QString::fromLatin1(w->metaObject()->className()) + "#" + w->objectName();
    return path.join(" < ");
}

QString symbolFor(const QString& fn)
{
    static const QStringList withSymbol { "GP", "COMP", "DES", "STAT", "FA", "EVTS", "OMON", "N" };
    if (withSymbol.contains(fn))
        return QStringLiteral("AAPL ");
    if (fn == u"ALRT")
        return QStringLiteral("BTC-USD ");
    return {};
}

/// Whether every view shows what it asked for: no request on the way, no frame still loading.
bool settled(QWidget* in)
{
    if (test::requestsInFlight() > 0)
        return false;
    for (const ui::PanelFrame* frame : in->findChildren<ui::PanelFrame*>())
        if (frame->loading())
            return false;
    return true;
}

} // namespace

TEST_F(KeyboardFrame, EveryFocusableWidgetWithAPanelOfEachFunctionOpenHasAName)
{
    // With headlines, so the rows of N are among the widgets.
    news = test::cannedReport("news");
    open();
    for (const QString& fn : core::FUNCTIONS)
        run(symbolFor(fn) + fn, true);
    ASSERT_EQ(dock()->panels().size(), core::FUNCTIONS.size());
    ASSERT_TRUE(test::waitFor([&] { return settled(terminal.get()); }));

    int checked = 0;
    QSet<QString> unnamed;
    QSet<QString> named;
    // A panel shows its content only while it is its group's visible tab.
    for (const QString& id : dock()->panelsInReadingOrder()) {
        dock()->activatePanel(id);
        QWidget* panel = dock()->panelWidget(id);
        ASSERT_TRUE(test::waitFor([&] { return panel->isVisible() && settled(panel); }));
        EXPECT_EQ(accessibleName(panel), dock()->title(id));
        QList<QWidget*> widgets = terminal->findChildren<QWidget*>();
        for (int windowId : dock()->windowIds())
            widgets << dock()->windowWidget(windowId)->findChildren<QWidget*>();
        for (QWidget* w : std::as_const(widgets)) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || !w->isEnabled())
                continue;
            ++checked;
            if (accessibleName(w).trimmed().isEmpty())
                unnamed << describe(w);
            else
                named << accessibleName(w);
            // The rows of a list are its items: each is read by its own name.
            if (auto* list = qobject_cast<QListView*>(w)) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
                for (int i = 0; face && i < face->childCount(); ++i) {
                    QAccessibleInterface* item = face->child(i);
                    if (!item || item->role() != QAccessible::ListItem)
                        continue;
                    if (item->text(QAccessible::Name).trimmed().isEmpty())
                        unnamed << describe(w) + QStringLiteral(" item %1").arg(i);
                    else
                        named << item->text(QAccessible::Name);
                }
            }
            // Glyphs are no names.
            if (auto* button = qobject_cast<QPushButton*>(w);
                button && button->text().size() == 1 && !button->text()[0].isLetterOrNumber()) {
                EXPECT_GT(accessibleName(w).size(), 2) << describe(w).toStdString();
            }
            // What a tooltip says reaches a screen reader as it is meant, not as markup.
            const QString description = accessibleDescription(w);
            EXPECT_FALSE(description.contains(QChar(0x2060)) || Qt::mightBeRichText(description))
                << describe(w).toStdString() << " " << description.toStdString();
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(std::any_of(named.cbegin(), named.cend(), [](const QString& name) {
        return name.startsWith("AAPL ")
            && name.endsWith(": Apple not expected to cut guidance, sources say");
    })) << "no headline row of AAPL N was checked";
    EXPECT_TRUE(unnamed.isEmpty())
        << QStringList(unnamed.cbegin(), unnamed.cend()).join("\n").toStdString();
}

TEST_F(KeyboardFrame, GlyphButtonsAndFieldsSayWhatTheyAre)
{
    open();
    run("BTC-USD GP", true);
    ASSERT_EQ(
        accessibleName(dock()->closeButton(dock()->activePanel())), "close panel BTC-USD GP · 1D");
    const struct
    {
        QWidget* field;
        const char* name;
    } fields[] = {
        { home(), "command" },
        { ui::TestAccess::messageField(*terminal->chat()), "chat message" },
        { ui::TestAccess::channelField(*terminal->chat()), "new channel" },
    };
    for (const auto& f : fields)
        EXPECT_EQ(accessibleName(f.field), f.name);
}
