#include "AppStyle.h"
#include "ink.h"

#include "FocusStyle.h"
#include "theme.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>
#include <memory>

namespace verdanix::ui {
namespace {

// A panel's scroll area under the application's look, its content `contentSize`.
struct Scrolled
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QScrollArea* area = new QScrollArea(window.get());

    explicit Scrolled(QSize contentSize)
    {
        window->setObjectName(QStringLiteral("FramePanel"));
        window->setAttribute(Qt::WA_StyledBackground);
        window->resize(200, 200);
        area->setObjectName(QStringLiteral("FnHost"));
        area->setFrameShape(QFrame::NoFrame);
        area->setGeometry(window->rect());
        auto* content = new QLabel;
        content->setFixedSize(contentSize);
        area->setWidget(content);
        window->show();
        QApplication::processEvents();
    }
};

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The bar's pixels as the user sees them, with the panel's colour behind it.
QImage barImage(const Scrolled& s, const QScrollBar* bar)
{
    const QImage all = test::snapshot(s.window.get());
    return all.copy(QRect(bar->mapTo(s.window.get(), QPoint(0, 0)), bar->size()));
}

// The extent of the handle's colour along the bar, as [first, last] pixel, or {-1, -1}.
std::pair<int, int> handleSpan(const QImage& image, Qt::Orientation orientation)
{
    int first = -1;
    int last = -1;
    const int length = orientation == Qt::Vertical ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
        const QPoint at = orientation == Qt::Vertical ? QPoint(image.width() / 2, i)
                                                      : QPoint(i, image.height() / 2);
        if (image.pixelColor(at) == theme::NEUTRAL) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return { first, last };
}

} // namespace

TEST(ScrollBarStyle, BarsAreFlatWithASquareHandleInTheNeutralColourOverThePanel)
{
    const test::AppStyle look;
    struct Case
    {
        const char* name;
        Qt::Orientation orientation;
        QSize content;
        double position; ///< 0 at the start of the range, 1 at its end
        int handleFrom; ///< expected pixels along the 200 px bar (the other bar is hidden)
        int handleTo;
    };
    const Case cases[] = {
        { "vertical, at the top, half the content in view", Qt::Vertical, { 100, 400 }, 0, 0, 99 },
        { "vertical, at the end", Qt::Vertical, { 100, 400 }, 1, 100, 199 },
        { "vertical, halfway", Qt::Vertical, { 100, 400 }, 0.5, 50, 149 },
        { "vertical, a long content keeps the handle's least length", Qt::Vertical, { 100, 40000 },
            0, 0, SCROLL_HANDLE_MIN_PX - 1 },
        { "horizontal, at the start", Qt::Horizontal, { 800, 100 }, 0, 0, 49 },
        { "horizontal, at the end", Qt::Horizontal, { 800, 100 }, 1, 150, 199 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scrolled s(c.content);
        QScrollBar* bar = c.orientation == Qt::Vertical ? s.area->verticalScrollBar()
                                                        : s.area->horizontalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        bar->setValue(int(c.position * bar->maximum()));
        const int thickness = c.orientation == Qt::Vertical ? bar->width() : bar->height();
        EXPECT_EQ(thickness, SCROLL_BAR_PX);
        const QImage image = barImage(s, bar);
        const auto [from, to] = handleSpan(image, c.orientation);
        EXPECT_EQ(from, c.handleFrom);
        EXPECT_EQ(to, c.handleTo);
        // No arrows and no groove: what is not the handle shows the panel behind the bar.
        const QPoint beside = c.orientation == Qt::Vertical
            ? QPoint(SCROLL_BAR_PX / 2, from > 0 ? 0 : image.height() - 1)
            : QPoint(from > 0 ? 0 : image.width() - 1, SCROLL_BAR_PX / 2);
        EXPECT_EQ(image.pixelColor(beside), theme::PANEL);
        // A click on the groove pages towards it, as before.
        const int before = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, beside);
        EXPECT_NE(bar->value(), before);
    }
}

TEST(ScrollBarStyle, ATableUnderTheStyleSheetKeepsNoComputedRulesForItsBarsParts)
{
    // Each scroll area holds two bars and a table's headers four more, most never shown. A
    // style sheet rule that matches scroll bars made the sheet compute and keep rules for every
    // part of every bar (about 17 KB a bar with this Qt); drawn by the style, a table costs what
    // its other widgets do.
    const test::AppStyle look;
    QWidget window;
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    constexpr int TABLES = 30;
    std::vector<QTableView*> tables;
    const size_t before = heapInUse();
    for (int i = 0; i < TABLES; ++i) {
        auto* table = new QTableView(&window);
        auto* model = new QStandardItemModel(3, 3, table);
        table->setModel(model);
        table->setGeometry(0, 0, 300, 120);
        table->show();
        tables.push_back(table);
    }
    QApplication::processEvents();
    window.repaint();
    const double perTable = double(heapInUse() - before) / TABLES;
    // About 400 KB a table with the bars' rules, about 300 KB without.
    EXPECT_LT(perTable, 360 * 1024.0);
}

} // namespace verdanix::ui
