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

constexpr int CLOSE_SIZE_PX = 14;
// The marker's square and the room around it, so the pointer can find it.
constexpr int MARKER_SIZE_PX = 16;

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
        setFixedSize(CLOSE_SIZE_PX, CLOSE_SIZE_PX);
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
    // A reference, not a copy: addCloseButton passes the bar's own m_palette, and the bar is the
    // button's parent.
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
    // The scroll arrows move the tabs without a new layout; the buttons follow after them.
    for (QToolButton* arrow : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        connect(arrow, &QAbstractButton::clicked, this, &DockTabBar::placeButtons);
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
        // A shown strip lays every tab out again on each tab added; a hidden one only notes
        // that it must, and lays them out once when shown again.
        const bool shown = isVisible();
        if (shown)
            hide();
        // A button may be the one whose click led here: it goes once its signal has returned.
        for (const TabButtons& buttons : std::as_const(m_buttons)) {
            buttons.close->hide();
            buttons.close->deleteLater();
            buttons.marker->hide();
            buttons.marker->deleteLater();
        }
        m_buttons.clear();
        while (count() > 0)
            removeTab(count() - 1);
        m_buttons.reserve(panelIds.size());
        for (qsizetype i = 0; i < panelIds.size(); ++i) {
            const int index = addTab(theme::tabText(titles.value(i)));
            setTabData(index, panelIds[i]);
            // Made in tab order, so that Tab reaches the close buttons from left to right.
            m_buttons.append(makeButtons(panelIds[i]));
        }
        m_placedFirstTab = {};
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
        if (TabMarker* square = marker(i))
            square->setColor(markers.value(i));
    }
    setCurrentIndex(indexOfPanel(current));
    placeButtons();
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
    placeButtons();
}

QWidget* DockTabBar::closeButton(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].close : nullptr;
}

TabMarker* DockTabBar::marker(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].marker : nullptr;
}

void DockTabBar::nameCloseButton(int index, const QString& title)
{
    if (QWidget* button = closeButton(index))
        button->setAccessibleName(QStringLiteral("close panel ") + title);
}

void DockTabBar::initStyleOption(QStyleOptionTab* option, int tabIndex) const
{
    // One paint asks for the current tab's option three times (the scroll area, the tab, the
    // tab on top); each answer elides its title twice under the sheet, which made a strip's
    // paint cost more than a panel's content.
    if (m_painting) {
        if (auto it = m_paintOptions.constFind(tabIndex); it != m_paintOptions.cend()) {
            *option = *it;
            return;
        }
    }
    QTabBar::initStyleOption(option, tabIndex);
    // The style keeps room for the buttons where the tab says they are.
    option->leftButtonSize = QSize(MARKER_SIZE_PX, MARKER_SIZE_PX);
    option->rightButtonSize = QSize(CLOSE_SIZE_PX, CLOSE_SIZE_PX);
    // QTabBar elided the title to the room it saw without the buttons.
    if (elideMode() != Qt::ElideNone) {
        const QRect text = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
        option->text = fontMetrics().elidedText(
            tabText(tabIndex), elideMode(), text.width(), Qt::TextShowMnemonic);
    }
    if (m_painting)
        m_paintOptions.insert(tabIndex, *option);
}

QSize DockTabBar::tabSizeHint(int index) const
{
    // Every tab carries the same buttons, so its text and whether it is the current one (the
    // style may set it apart) decide its size.
    const QString key
        = QString(index == currentIndex() ? QLatin1Char('1') : QLatin1Char('0')) + tabText(index);
    auto it = m_tabSizes.constFind(key);
    if (it != m_tabSizes.cend())
        return *it;
    // Titles come and go; sizes of titles no longer shown are measured again when needed.
    if (m_tabSizes.size() > 2 * qsizetype(count()) + 64)
        m_tabSizes.clear();
    // QTabBar measures a tab with the buttons it was given, and it is given none: the room it
    // would keep for each is the button and a 4 px gap.
    QSize size = QTabBar::tabSizeHint(index);
    size.rwidth() += MARKER_SIZE_PX + 4 + CLOSE_SIZE_PX + 4;
    return *m_tabSizes.insert(key, size);
}

void DockTabBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_tabSizes.clear();
    QTabBar::changeEvent(event);
}

DockTabBar::TabButtons DockTabBar::makeButtons(const QString& panelId)
{
    auto* close = new TabCloseButton(m_palette, this);
    close->hide();
    connect(
        close, &QAbstractButton::clicked, this, [this, panelId] { emit tabCloseClicked(panelId); });
    auto* square = new TabMarker(m_palette, this);
    square->hide();
    square->setFixedSize(MARKER_SIZE_PX, MARKER_SIZE_PX);
    connect(square, &QAbstractButton::clicked, this, [this, square, panelId] {
        emit tabMarkerClicked(panelId, square->mapToGlobal(QPoint(0, square->height())));
    });
    return { close, square };
}

void DockTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    placeButtons();
}

void DockTabBar::showEvent(QShowEvent* event)
{
    QTabBar::showEvent(event);
    placeButtons();
}

void DockTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    placeButtons();
}

void DockTabBar::paintEvent(QPaintEvent* event)
{
    // QTabBar scrolls its tabs without telling a subclass; a scroll always repaints.
    if (count() > 0 && tabRect(0) != m_placedFirstTab)
        placeButtons();
    // Nothing a tab's option depends on changes while the strip paints.
    m_painting = true;
    QTabBar::paintEvent(event);
    m_painting = false;
    m_paintOptions.clear();
}

void DockTabBar::placeButtons()
{
    if (!isVisible() || m_buttons.size() != count())
        return;
    // A strip scrolled to its current tab shows the tab before it cut off at the left edge: its
    // close button alone would close a panel the user cannot tell.
    QRect shown = rect();
    for (const QToolButton* arrow : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (arrow->isVisibleTo(this))
            shown.setRight(std::min(shown.right(), arrow->x() - 1));
    }
    m_placedFirstTab = count() > 0 ? tabRect(0) : QRect();
    for (int i = 0; i < count(); ++i) {
        const TabButtons& buttons = m_buttons[i];
        const QRect tab = tabRect(i);
        const bool partly = tab.right() >= shown.left() && tab.left() <= shown.right();
        const bool whole = tab.left() >= shown.left() && tab.right() <= shown.right();
        if (partly) {
            // Only the tabs in view are measured: the style's answer is what costs.
            QStyleOptionTab option;
            initStyleOption(&option, i);
            buttons.marker->move(
                style()->subElementRect(QStyle::SE_TabBarTabLeftButton, &option, this).topLeft());
            buttons.close->move(
                style()->subElementRect(QStyle::SE_TabBarTabRightButton, &option, this).topLeft());
        }
        if (buttons.marker->isVisibleTo(this) != partly)
            buttons.marker->setVisible(partly);
        if (buttons.close->isVisibleTo(this) != whole)
            buttons.close->setVisible(whole);
    }
}

// QTabBar's own handler isn't called, so a press doesn't switch tabs here; the switch comes back
// through setTabs.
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
        // Small jitters stay a click. With a drag distance of 10, a move by (6, 3) sums to 9 and
        // is ignored, while (6, 4) starts the reorder.
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_state = State::Reordering;
    }
    if (m_state == State::Reordering) {
        if (rect().contains(pos)) {
            const int over = tabAt(pos);
            // Compared with the tab's present index, so the requests stop once setTabs has put the
            // dragged tab under the pointer.
            if (over >= 0 && over != indexOfPanel(m_dragPanel))
                emit tabReorderRequested(m_dragPanel, over);
            return;
        }
        // Leaving the strip turns the reorder into a dock drag; from here on the events come
        // to this bar wherever the pointer goes.
        m_state = State::Docking;
        // The bar takes no focus, so without the keyboard grab Esc would not reach keyPressEvent
        // during the drag.
        grabMouse();
        grabKeyboard();
        emit dockDragStarted(m_dragPanel);
    }
    // Also reached by the move that started the drag, so the first preview appears without waiting
    // for another.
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
        // Back to Idle first, so the button release that follows Esc finds no drag and drops
        // nothing.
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
