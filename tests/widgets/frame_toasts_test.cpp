// The alert toasts of the frame: how many, how long, how they stack and cast their shadows.
#include "TestAccess.h"
#include "frame_fixture.h"
#include "ink.h"

#include "components/frame/AlertToasts.h"
#include "components/frame/Terminal.h"
#include "lib/wire.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace verdanix;
using test::Frame;
namespace frames = test::frames;

TEST_F(Frame, ToastsShowTheFourNewestAndGoAfterTheirLifetimeOrAClick)
{
    clock.driveTimers();
    auto terminal = openTerminal();
    goLive();
    socket->deliver(
        frames::alert(1, "BTC-USD", "above", 62000, 62784, 1)); // before the overlay: no toast
    test::endTurn();
    ui::AlertToasts toasts(gateway->state(), terminal.get());
    EXPECT_TRUE(toasts.toasts().isEmpty());
    EXPECT_EQ(
        ui::AlertToast::levelText({ 1, "BTC-USD", "above", 62000, 62784, 1 }), "62,784 ≥ 62,000");

    // Two firings, then three more two seconds later: the oldest is pushed out at once.
    for (int i = 2; i <= 3; ++i)
        socket->deliver(frames::alert(i, "ETH-USD", "below", 2.5, 2.4, i));
    test::endTurn();
    clock.advance(2000);
    for (int i = 4; i <= 6; ++i)
        socket->deliver(frames::alert(i, "ETH-USD", "below", 2.5, 2.4, i));
    test::endTurn();
    ASSERT_EQ(toasts.toasts().size(), 4);
    auto keys = [&] {
        QList<int> out;
        for (ui::AlertToast* t : toasts.toasts())
            out << t->key();
        return out;
    };
    EXPECT_EQ(keys(), (QList<int> { 5, 4, 3, 2 }));

    socket->deliver(frames::alert(6, "ETH-USD", "below", 2.5, 2.4, 6)); // a replay: nothing new
    test::endTurn();
    EXPECT_EQ(toasts.toasts().size(), 4);

    QTest::mouseClick(toasts.toasts()[1], Qt::LeftButton);
    EXPECT_EQ(keys(), (QList<int> { 5, 3, 2 }));

    // Each lives 8000 ms from its firing; the clicked one's timer finds nothing to remove.
    clock.advance(ui::AlertToasts::LIFETIME_MS - 2000 - 1);
    EXPECT_EQ(keys(), (QList<int> { 5, 3, 2 }));
    clock.advance(1);
    EXPECT_EQ(keys(), (QList<int> { 5, 3 }));
    clock.advance(2000);
    EXPECT_TRUE(toasts.toasts().isEmpty());
    EXPECT_FALSE(toasts.isVisible());
}

TEST_F(Frame, ToastsFiredOnOneTickStackAtTheirNaturalHeightUnderTheStyleSheet)
{
    auto terminal = openTerminal();
    goLive();
    ui::AlertToasts* overlay = terminal->toasts();
    int rule = 100;
    for (int n = 1; n <= ui::AlertToasts::MAX_TOASTS; ++n) {
        SCOPED_TRACE(n);
        while (!overlay->toasts().isEmpty())
            QTest::mouseClick(overlay->toasts().first(), Qt::LeftButton);
        // One tick: the firings arrive back to back, with no turn of the event loop between them.
        for (int i = 0; i < n; ++i, ++rule)
            socket->deliver(frames::alert(rule, "BTC-USD", "above", 60000 + i, 64250.5, rule));
        test::endTurn();

        auto check = [&] {
            const QList<ui::AlertToast*> shown = overlay->toasts();
            ASSERT_EQ(shown.size(), n);
            ASSERT_TRUE(overlay->isVisible());
            EXPECT_EQ(overlay->y(), 44);
            EXPECT_EQ(overlay->geometry().right(), terminal->width() - 1 - 12);
            int y = 0;
            for (ui::AlertToast* toast : shown) {
                EXPECT_TRUE(toast->isVisible());
                EXPECT_EQ(toast->y(), y);
                // Its natural height, and room for every label's whole text.
                EXPECT_EQ(toast->height(), toast->sizeHint().height());
                for (QLabel* label : toast->findChildren<QLabel*>()) {
                    SCOPED_TRACE(label->text().toStdString());
                    EXPECT_TRUE(label->isVisible());
                    EXPECT_GE(label->width(), label->sizeHint().width());
                    EXPECT_GE(label->height(), label->fontMetrics().height());
                    EXPECT_TRUE(toast->rect().contains(label->geometry()));
                }
                y += toast->height() + 6;
            }
            EXPECT_EQ(overlay->height(), y - 6);
        };
        check(); // at once
        QCoreApplication::processEvents(); // and once the queued layout work has run
        check();
    }
    // The text itself: symbol in amber, the levels in the text colour, on the warm background.
    ui::AlertToast* toast = overlay->toasts().first();
    const QList<QLabel*> labels = toast->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[1]->text(), "BTC-USD");
    EXPECT_EQ(labels[1]->palette().color(QPalette::WindowText), ui::theme::AMBER);
    EXPECT_EQ(labels[2]->text(), "64,250.5 ≥ 60,003");
    EXPECT_EQ(labels[2]->palette().color(QPalette::WindowText), ui::theme::TEXT);
    EXPECT_EQ(toast->grab().toImage().pixelColor(3, 3), ui::theme::WARM);
}

TEST_F(Frame, ToastItemsKeepTogetherOnTheLeftAndCastWholeShadows)
{
    auto terminal = openTerminal();
    goLive();
    ui::AlertToasts* overlay = terminal->toasts();
    // Toasts of different widths: the narrower ones are as wide as the widest.
    socket->deliver(frames::alert(1, "BTC-USD", "above", 1, 46245.88, 1));
    socket->deliver(frames::alert(2, "ETH-USD", "above", 1, 2766.35, 2));
    socket->deliver(frames::alert(3, "SPY", "below", 900, 530.53, 3));
    test::endTurn();
    QCoreApplication::processEvents();
    const QList<ui::AlertToast*> shown = overlay->toasts();
    ASSERT_EQ(shown.size(), 3);
    for (ui::AlertToast* toast : shown) {
        const QList<QLabel*> labels = toast->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 3);
        SCOPED_TRACE(labels[1]->text().toStdString());
        EXPECT_EQ(toast->width(), overlay->width());
        EXPECT_EQ(labels[0]->x(), 1 + 12); // inside the 1 px border
        EXPECT_EQ(labels[1]->x(), labels[0]->geometry().right() + 1 + 8);
        EXPECT_EQ(labels[2]->x(), labels[1]->geometry().right() + 1 + 8);
    }

    // The shadows are drawn beneath every toast, past the overlay's edges and into the gaps
    // between toasts, by a layer that lets clicks through.
    QWidget* layer = ui::TestAccess::shadowLayer(*overlay);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QObjectList siblings = terminal->children();
    EXPECT_EQ(siblings.indexOf(layer) + 1, siblings.indexOf(overlay)); // right under the toasts
    QImage shadows(layer->size(), QImage::Format_ARGB32_Premultiplied);
    shadows.fill(Qt::white);
    layer->render(&shadows, QPoint(), QRegion(), QWidget::RenderFlags());
    auto inLayer = [&](const QPoint& onTerminal) { return onTerminal - layer->pos(); };
    const QRect first = shown[0]->geometry().translated(overlay->pos());
    const QRect last = shown[2]->geometry().translated(overlay->pos());
    const int midX = first.center().x();
    const struct
    {
        const char* where;
        QPoint at;
        int darkerThan; // grey level on white
    } cases[] = {
        { "under the last toast", { midX, last.bottom() + 5 }, 235 },
        { "far under it", { midX, last.bottom() + 16 }, 250 },
        { "left of a toast", { first.left() - 4, first.center().y() }, 235 },
        { "in the gap between toasts", { midX, first.bottom() + 3 }, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(layer->geometry().contains(c.at));
        EXPECT_LT(qGray(shadows.pixel(inLayer(c.at))), c.darkerThan);
    }
    const QImage screen = terminal->grab().toImage();
    for (ui::AlertToast* toast : shown) {
        const QRect box = toast->geometry().translated(overlay->pos());
        EXPECT_EQ(screen.pixelColor(box.topLeft() + QPoint(3, 2)), ui::theme::WARM);
        EXPECT_EQ(screen.pixelColor(box.bottomRight() - QPoint(3, 2)), ui::theme::WARM);
    }
    // A shadow is black at 55 % where the toast would cover it, and fades out before its edge.
    const QImage alone = ui::toastShadow(QSize(200, 80));
    EXPECT_NEAR(qAlpha(alone.pixel(alone.width() / 2, alone.height() / 2)), 0x8c, 12);
    EXPECT_LT(qAlpha(alone.pixel(0, alone.height() / 2)), 8);
    EXPECT_LT(qAlpha(alone.pixel(alone.width() / 2, alone.height() - 1)), 8);
}
