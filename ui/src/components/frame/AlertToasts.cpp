#include "AlertToasts.h"

#include "components/panel/ViewStyle.h"
#include "lib/Timer.h"
#include "lib/format.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace verdanix::ui {

namespace {

// A toast is read at a glance over the work, a step above the body size of the views.
constexpr FontRole TOAST { .px = 12 };
constexpr FontRole TOAST_SYMBOL { .px = 12, .weight = QFont::Bold, .letterSpacingPx = 1 };

} // namespace

namespace {
constexpr qreal SHADOW_SIGMA_PX = 9; // an 18 px blur

/// Coverage of [from, to) blurred by a Gaussian, sampled at pixel centres over `length` pixels.
std::vector<qreal> blurredSpan(int length, qreal from, qreal to)
{
    std::vector<qreal> out(std::size_t(std::max(0, length)));
    const qreal k = 1 / (SHADOW_SIGMA_PX * std::sqrt(2.0));
    for (int i = 0; i < length; ++i) {
        const qreal x = i + 0.5;
        out[std::size_t(i)] = 0.5 * (std::erf((x - from) * k) - std::erf((x - to) * k));
    }
    return out;
}

/// Draws the toasts' shadows, so that no toast's shadow ever lies over another toast and none is
/// cut at the overlay's edge. Sits right under the overlay and lets clicks through.
class ToastShadows final : public QWidget
{
public:
    ToastShadows(AlertToasts* overlay, QWidget* parent)
        : QWidget(parent)
        , m_overlay(overlay)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (AlertToast* toast : m_overlay->toasts()) {
            if (!toast->isVisible())
                continue;
            QImage& image = m_cache[toast->size()];
            if (image.isNull())
                image = toastShadow(toast->size());
            const QPoint at = mapFromGlobal(toast->mapToGlobal(QPoint(0, 0)));
            p.drawImage(at - QPoint(SHADOW_EXTENT_PX, SHADOW_EXTENT_PX - SHADOW_OFFSET_PX), image);
        }
    }

private:
    struct SizeHash
    {
        std::size_t operator()(QSize s) const
        {
            return std::hash<int>()(s.width() * 65536 + s.height());
        }
    };
    AlertToasts* m_overlay;
    std::unordered_map<QSize, QImage, SizeHash> m_cache;
};
} // namespace

QImage toastShadow(QSize box)
{
    const int e = SHADOW_EXTENT_PX;
    QImage image(box.width() + 2 * e, box.height() + 2 * e, QImage::Format_ARGB32_Premultiplied);
    // The blurred box is the toast's, moved down by the offset.
    const std::vector<qreal> across = blurredSpan(image.width(), e, e + box.width());
    const std::vector<qreal> down = blurredSpan(image.height(), e, e + box.height());
    const QColor shadow = theme::SHADOW;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha
                = int(std::lround(shadow.alpha() * across[std::size_t(x)] * down[std::size_t(y)]));
            line[x] = qPremultiply(qRgba(shadow.red(), shadow.green(), shadow.blue(), alpha));
        }
    }
    return image;
}

QString AlertToast::levelText(const core::AlertFireItem& item)
{
    const QString glyph
        = item.op == QLatin1String("above") ? QStringLiteral("≥") : QStringLiteral("≤");
    return core::fmtPx(item.price) + QLatin1Char(' ') + glyph + QLatin1Char(' ')
        + core::fmtPx(item.threshold);
}

AlertToast::AlertToast(int key, const core::AlertFireItem& item, QWidget* parent)
    : QFrame(parent)
    , m_key(key)
{
    setObjectName(QStringLiteral("AlertToast"));
    setToolTip(QStringLiteral("dismiss"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style::WIDE_ROW);
    row->setSpacing(8);
    auto* bolt = new QLabel(QStringLiteral("⚡"), this);
    bolt->setProperty("role", QStringLiteral("sym"));
    auto* symbol = theme::plainLabel(item.symbol, this);
    symbol->setProperty("role", QStringLiteral("sym"));
    auto* level = theme::plainLabel(levelText(item), this);
    applyFont(bolt, TOAST);
    applyFont(symbol, TOAST_SYMBOL);
    applyFont(level, TOAST);
    row->addWidget(bolt);
    row->addWidget(symbol);
    row->addWidget(level);
    // A toast as wide as a wider one above or below keeps its items together on the left.
    row->addStretch(1);
}

void AlertToast::mousePressEvent(QMouseEvent*) { emit dismissed(m_key); }

AlertToasts::AlertToasts(const core::GatewayState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_column(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(style::FLUSH);
    m_column->setSpacing(6);
    // The overlay is no window, so only a fixed-size constraint makes the layout resize it to
    // fit its toasts whenever they come and go.
    m_column->setSizeConstraint(QLayout::SetFixedSize);
    if (!state.alerts().isEmpty())
        m_first = state.alerts().first();
    m_batch = new dock::ChangeBatcher(this);
    m_batch->setObjectName(QStringLiteral("toast-placement"));
    connect(m_batch, &dock::ChangeBatcher::fired, this, &AlertToasts::takeNewAlerts);
    connect(&state, &core::GatewayState::alertsChanged, m_batch, &dock::ChangeBatcher::poke);
    if (parent) {
        parent->installEventFilter(this);
        m_shadows = new ToastShadows(this, parent);
    }
    place();
    raise();
}

AlertToasts::~AlertToasts()
{
    // The shadow layer belongs to the parent but reads the toasts.
    delete m_shadows;
}

bool AlertToasts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void AlertToasts::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void AlertToasts::place()
{
    if (QWidget* parent = parentWidget())
        move(parent->width() - width() - 12, 44);
    setVisible(!m_toasts.isEmpty());
    raise();
    if (m_shadows) {
        const int e = SHADOW_EXTENT_PX;
        m_shadows->setGeometry(
            geometry().adjusted(-e, -(e - SHADOW_OFFSET_PX), e, e + SHADOW_OFFSET_PX));
        m_shadows->setVisible(isVisible());
        m_shadows->stackUnder(this);
        m_shadows->update();
    }
}

void AlertToasts::takeNewAlerts()
{
    const QList<core::AlertFireItem>& alerts = m_state.alerts();
    // The firings in front of the last one shown are new (all of them when it has been pushed
    // out of the list); of those only the newest few would stay.
    qsizetype fresh = 0;
    while (fresh < alerts.size() && !(m_first && alerts[fresh] == *m_first))
        ++fresh;
    for (qsizetype i = std::min<qsizetype>(fresh, MAX_TOASTS); i-- > 0;) {
        m_first = alerts[i];
        showToast(alerts[i]);
    }
    m_column->activate();
    place();
}

void AlertToasts::showToast(const core::AlertFireItem& first)
{
    const int key = ++m_keys;
    auto* toast = new AlertToast(key, first, this);
    connect(toast, &AlertToast::dismissed, this, &AlertToasts::remove);
    m_toasts.prepend(toast);
    m_column->insertWidget(0, toast);
    // A layout counts only widgets that are shown; one added to a visible overlay would be
    // shown only at the next turn, after the overlay was sized without it.
    toast->show();
    while (m_toasts.size() > MAX_TOASTS) {
        AlertToast* oldest = m_toasts.takeLast();
        m_column->removeWidget(oldest);
        oldest->hide();
        oldest->deleteLater();
    }
    // Parented to the overlay: the timers go with it.
    auto* lifetime = new core::SystemTimer(this);
    connect(lifetime, &core::Timer::timeout, this, [this, lifetime, key] {
        lifetime->deleteLater();
        remove(key);
    });
    lifetime->start(LIFETIME_MS);
}

void AlertToasts::remove(int key)
{
    for (qsizetype i = 0; i < m_toasts.size(); ++i) {
        if (m_toasts[i]->key() == key) {
            AlertToast* toast = m_toasts.takeAt(i);
            m_column->removeWidget(toast);
            toast->hide();
            toast->deleteLater();
            break;
        }
    }
    m_column->activate();
    place();
}

} // namespace verdanix::ui
