// The dock area under test, with renderers that log what the dock asks of them.
#pragma once

#include "dock_test_support.h"
#include "testing.h"

#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/DockSplitter.h"
#include "dock/DockTabBar.h"
#include "dock/DockWindow.h"
#include "dock/DropOverlay.h"
#include "dock/LayoutError.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

#include <gtest/gtest.h>

using namespace verdanix::dock;
using namespace verdanix::dock::test;

namespace {

inline QString compact(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// Records every call the dock makes on its renderers, in order, across all panels.
struct RendererLog
{
    QStringList calls;
    int made = 0;
};

class FakeRenderer : public PanelRenderer
{
public:
    FakeRenderer(std::shared_ptr<RendererLog> log, QString component)
        : m_log(std::move(log))
        , m_component(std::move(component))
        , m_widget(new QLineEdit)
    {
        m_widget->setObjectName("content");
    }
    QWidget* widget() override { return m_widget; }
    void init(const QJsonObject& params, const PanelHandle& panel) override
    {
        m_panel = panel;
        m_log->calls << "init " + panel.id() + " " + compact(params);
        // Content that titles itself while starting; the dock still shows the given title.
        panel.setTitle("SET BY INIT");
    }
    void update(const QJsonObject& params) override
    {
        m_log->calls << "update " + m_panel.id() + " " + compact(params);
    }
    void dispose() override { m_log->calls << "dispose " + m_panel.id(); }
    QLineEdit* lineEdit() const { return m_widget; }
    const PanelHandle& panel() const { return m_panel; }

private:
    std::shared_ptr<RendererLog> m_log;
    QString m_component;
    QLineEdit* m_widget;
    PanelHandle m_panel;
};

/// Colours no theme would pick, so what is drawn can only come from what the dock was given.
inline DockPalette testPalette()
{
    DockPalette p;
    p.gap = QColor("#010203");
    p.panel = QColor("#102030");
    p.strip = QColor("#040506");
    p.tabText = QColor("#607080");
    p.activeTabText = QColor("#f0a010");
    p.inactiveTab = QColor("#0b0c0d");
    p.inactiveTabText = QColor("#909a9b");
    p.divider = QColor("#202122");
    p.accent = QColor("#e0b020");
    p.icon = QColor("#707172");
    p.iconHover = QColor("#c0c1c2");
    p.iconHoverBackground = QColor("#1c1d1e");
    return p;
}

class DockAreaTest : public ::testing::Test
{
protected:
    DockAreaTest()
        : log(std::make_shared<RendererLog>())
        , area(
              testPalette(),
              [log = log](const QString& component) -> std::unique_ptr<PanelRenderer> {
                  if (component == "broken")
                      return nullptr;
                  ++log->made;
                  return std::make_unique<FakeRenderer>(log, component);
              },
              [] { return new QLabel("VERDANIX · WORKSPACE"); })
    {
        area.resize(1000, 600);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    void add(const QString& id, const QString& ref = {}, QJsonObject params = {})
    {
        area.addPanel({ id, "fn", id.toUpper(), params, ref });
    }

    /// Moves `id` into the group of `into` as a tab, through the public operation.
    void join(const QString& id, const QString& into)
    {
        area.movePanel(id, area.model().groupOf(into), DropEdge::Center);
    }

    DockGroup* groupOf(const QString& panelId)
    {
        return area.groupWidget(area.model().groupOf(panelId));
    }

    FakeRenderer* fake(const QString& id) { return static_cast<FakeRenderer*>(area.renderer(id)); }

    /// Lets the end-of-turn notifications and deferred deletions run.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<RendererLog> log;
    DockArea area;
};

} // namespace
