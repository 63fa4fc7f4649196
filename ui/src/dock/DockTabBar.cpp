#include "dock/DockTabBar.h"

#include "dock/TabMarker.h"

#include "dock/DockTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>

namespace verdanix::dock {

namespace {

// A flat "✕" drawn in the strip's own colours; the style's close icon would not match the theme.
class TabCloseButton : public QAbstractButton
{
public:
    TabCloseButton(const DockPalette& palette, QWidget* parent)
        : QAbstractButton(parent)
        , m_palette(palette)
    {
        setObjectName("dockTabClose");
        // Reached by Tab, never taken by a click: the keyboard stays where the user typed.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(14, 14);
        setToolTip(QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), m_palette.iconHoverBackground);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(underMouse() ? m_palette.iconHover : m_palette.icon, 1.2));
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    const DockPalette& m_palette;
};

} // namespace

DockTabBar::DockTabBar(const DockPalette& palette, QWidget* parent)
    : QTabBar(parent)
    , m_palette(palette)
{
    setFocusPolicy(Qt::NoFocus);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setFixedHeight(theme::TAB_STRIP_HEIGHT_PX);
    setFont(theme::tabFont(font()));
}

QString DockTabBar::panelAt(int index) const { return tabData(index).toString(); }

int DockTabBar::indexOfPanel(const QString& panelId) const
{
    for (int i = 0; i < count(); ++i) {
        if (panelAt(i) == panelId)
            return i;
    }
    return -1;
}

void DockTabBar::setTabs(const QStringList& panelIds, const QStringList& titles,
    const QString& current, const QList<QColor>& markers)
{
    const QSignalBlocker block(this);
    QStringList present;
    for (int i = 0; i < count(); ++i)
        present << panelAt(i);
    if (present != panelIds) {
        // A shown strip lays every tab out again on each tab and button added; a hidden one
        // only notes that it must, and lays them out once when shown again.
        const bool shown = isVisible();
        if (shown)
            hide();
        while (count() > 0)
            removeTab(count() - 1);
        for (qsizetype i = 0; i < panelIds.size(); ++i) {
            const int index = addTab(theme::tabText(titles.value(i)));
            setTabData(index, panelIds[i]);
            addCloseButton(index);
            addMarker(index);
        }
        if (shown)
            show();
    }
    for (int i = 0; i < count(); ++i) {
        // Titles are plain text: "&" is no mnemonic and the tooltip is no markup.
        const QString text = theme::tabText(titles.value(i));
        if (tabText(i) != text)
            setTabText(i, text);
        setTabToolTip(i, theme::plainToolTip(titles.value(i)));
        nameCloseButton(i, titles.value(i));
        if (auto* marker = qobject_cast<TabMarker*>(tabButton(i, QTabBar::LeftSide)))
            marker->setColor(markers.value(i));
    }
    setCurrentIndex(indexOfPanel(current));
}

void DockTabBar::setTabTitle(const QString& panelId, const QString& title)
{
    const int index = indexOfPanel(panelId);
    if (index < 0)
        return;
    const QString text = theme::tabText(title);
    if (tabText(index) != text)
        setTabText(index, text);
    setTabToolTip(index, theme::plainToolTip(title));
    nameCloseButton(index, title);
}

void DockTabBar::nameCloseButton(int index, const QString& title)
{
    if (QWidget* button = tabButton(index, QTabBar::RightSide))
        button->setAccessibleName(QStringLiteral("close panel ") + title);
}

QSize DockTabBar::tabSizeHint(int index) const
{
    // Every tab carries the same close button, so its text and whether it is the current one
    // (the style may set it apart) decide its size.
    const QString key = QString(index == currentIndex() ? QLatin1Char('1') : QLatin1Char('0'))
        + (tabButton(index, QTabBar::RightSide) ? QLatin1Char('b') : QLatin1Char('-'))
        + (tabButton(index, QTabBar::LeftSide) ? QLatin1Char('m') : QLatin1Char('-'))
        + tabText(index);
    auto it = m_tabSizes.constFind(key);
    if (it != m_tabSizes.cend())
        return *it;
    // Titles come and go; sizes of titles no longer shown are measured again when needed.
    if (m_tabSizes.size() > 2 * qsizetype(count()) + 64)
        m_tabSizes.clear();
    return *m_tabSizes.insert(key, QTabBar::tabSizeHint(index));
}

void DockTabBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_tabSizes.clear();
    QTabBar::changeEvent(event);
}

void DockTabBar::addCloseButton(int index)
{
    auto* button = new TabCloseButton(m_palette, this);
    const QString panelId = panelAt(index);
    connect(button, &QAbstractButton::clicked, this,
        [this, panelId] { emit tabCloseClicked(panelId); });
    setTabButton(index, QTabBar::RightSide, button);
    // Scrolling the strip moves the buttons without a new tab layout.
    button->installEventFilter(this);
}

void DockTabBar::addMarker(int index)
{
    auto* marker = new TabMarker(m_palette, this);
    const QString panelId = panelAt(index);
    connect(marker, &QAbstractButton::clicked, this, [this, marker, panelId] {
        emit tabMarkerClicked(panelId, marker->mapToGlobal(QPoint(0, marker->height())));
    });
    setTabButton(index, QTabBar::LeftSide, marker);
}

void DockTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    showWholeTabsCloseButtons();
}

bool DockTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move && watched->parent() == this)
        showWholeTabsCloseButtons();
    return QTabBar::eventFilter(watched, event);
}

void DockTabBar::showWholeTabsCloseButtons()
{
    // A strip scrolled to its current tab shows the tab before it cut off at the left edge: its
    // close button alone would close a panel the user cannot tell.
    QRect shown = rect();
    for (const QToolButton* arrow : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (arrow->isVisibleTo(this))
            shown.setRight(std::min(shown.right(), arrow->x() - 1));
    }
    for (int i = 0; i < count(); ++i) {
        QWidget* button = tabButton(i, QTabBar::RightSide);
        const QRect tab = tabRect(i);
        const bool whole = tab.left() >= shown.left() && tab.right() <= shown.right();
        if (button && button->isVisibleTo(this) != whole)
            button->setVisible(whole);
    }
}

void DockTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = tabAt(event->position().toPoint());
    if (index < 0) {
        event->ignore();
        return;
    }
    m_state = State::Pressed;
    m_pressPos = event->position().toPoint();
    m_dragPanel = panelAt(index);
    event->accept();
    emit tabPressed(m_dragPanel);
}

void DockTabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_state == State::Idle) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_state == State::Pressed) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_state = State::Reordering;
    }
    if (m_state == State::Reordering) {
        if (rect().contains(pos)) {
            const int over = tabAt(pos);
            if (over >= 0 && over != indexOfPanel(m_dragPanel))
                emit tabReorderRequested(m_dragPanel, over);
            return;
        }
        // Leaving the strip turns the reorder into a dock drag; from here on the events come
        // to this bar wherever the pointer goes.
        m_state = State::Docking;
        grabMouse();
        grabKeyboard();
        emit dockDragStarted(m_dragPanel);
    }
    emit dockDragMoved(event->globalPosition().toPoint());
}

void DockTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool docking = m_state == State::Docking;
    m_state = State::Idle;
    if (!docking)
        return;
    // The drop may regroup this very bar (or delete its group later); finish with the grab
    // before anyone reacts to it.
    endDockDrag();
    emit dockDragDropped(event->globalPosition().toPoint());
}

void DockTabBar::keyPressEvent(QKeyEvent* event)
{
    if (m_state == State::Docking && event->key() == Qt::Key_Escape) {
        m_state = State::Idle;
        endDockDrag();
        emit dockDragCancelled();
        return;
    }
    QTabBar::keyPressEvent(event);
}

void DockTabBar::wheelEvent(QWheelEvent* event)
{
    // Scrolling over the strip would switch tabs behind the layout's back.
    event->ignore();
}

void DockTabBar::endDockDrag()
{
    releaseKeyboard();
    releaseMouse();
}

} // namespace verdanix::dock
