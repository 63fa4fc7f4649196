/*
 * Turns one events report into a panel of upcoming dates, analyst figures and past earnings. The
 * free functions keep no state: they take the report, and where needed a clock value and a locale,
 * and return text, cells or rows, so the widgets hold little formatting of their own. The
 * EventsPanel constructor builds the widget tree first and starts the load last; when a report
 * arrives, render passes it through those functions and shows or hides the coverage and earnings
 * parts. RatingBar and the legend are fed from the same list of classes, which keeps their order
 * and colours in step.
 */
#include "components/functions/EventsPanel.h"

#include "components/panel/FlowLayout.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/Clock.h"
#include "lib/api.h"
#include "lib/format.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace verdanix::ui {

namespace fmt = core::fmt;

namespace {

constexpr double DAY_MS = 86'400'000.0;
constexpr int SMALL_PX = 10;
// The same width RatingBar::sizeHint gives in the header; change the two together, or the bar's
// preferred and maximum widths part.
constexpr int BAR_MAX_PX = 696;

Span small(const QString& text, Tone tone = Tone::Muted)
{
    return Span { text, tone, SMALL_PX, false };
}

Span plain(const QString& text) { return Span { text, Tone::Plain, 0, false }; }

QString money(std::optional<double> v, const core::EventsReport& r)
{
    return fmt::px(v, r.currency);
}

/// One line cut with an ellipsis at the width it is given.
class ElidedLabel final : public QLabel
{
public:
    // The Ignored policy keeps the text's own width out of the layout, so a long name takes only
    // the room left over and setting the cut text cannot change the label's width. Plain text
    // format shows markup characters in a name literally.
    ElidedLabel()
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    // Keeps the whole text apart from the shown one, since text() returns the cut version once
    // elide has run. The tooltip carries the whole text.
    void setFullText(const QString& text)
    {
        m_full = text;
        theme::setPlainToolTip(this, text);
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    // Cuts again from the stored whole text, not from what is shown, so a label that grows wider
    // gets its hidden letters back.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }
    QString m_full;
};

} // namespace

// Edits the locale's own pattern instead of using a fixed one, so the order of day, month and year
// stays the viewer's. For en-US, "dddd, MMMM d, yyyy" becomes "MMM d, yy".
QString evtsDate(std::optional<double> ms, const QLocale& locale)
{
    if (!ms)
        return fmt::DASH;
    // The locale's long date without the weekday, with the short month and a two-digit year.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday must go before "dd" is shortened below: that step would turn "dddd" into "dd",
    // which this expression no longer matches, and the day number would appear twice.
    pattern.remove(QRegularExpression(QStringLiteral("d{3,4}[,.]?\\s*")));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    pattern.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    pattern.replace(QStringLiteral("dd"), QStringLiteral("d"));
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(*ms)).date();
    // Trimming drops the space left behind in locales whose pattern ends with the weekday.
    return locale.toString(date, pattern.trimmed());
}

QString evtsDistance(std::optional<double> ms, qint64 nowMs)
{
    if (!ms)
        return {};
    // Rounds to the nearest day, halves towards the future: 36 hours ahead is 1.5 and gives "in
    // 2d", 36 hours back is -1.5 and gives "1d ago". Twelve hours back still counts as "today",
    // while twelve hours ahead is already "in 1d".
    const double days = std::floor((*ms - double(nowMs)) / DAY_MS + 0.5);
    if (days == 0)
        return QStringLiteral("today");
    if (days > 0)
        return QStringLiteral("in %1d").arg(qint64(days));
    return QStringLiteral("%1d ago").arg(qint64(-days));
}

Tone ratingTone(const std::optional<QString>& recKey)
{
    if (!recKey)
        return Tone::Plain;
    // Substring matching lets one test cover compound keys such as "strong_buy". "underperform"
    // does not contain "outperform", so it falls through to the test below.
    if (recKey->contains(u"buy") || recKey->contains(u"outperform"))
        return Tone::Up;
    if (recKey->contains(u"sell") || recKey->contains(u"underperform"))
        return Tone::Down;
    return Tone::Plain;
}

std::optional<double> targetUpside(const core::EventsReport& r)
{
    // A missing price or a price of zero leaves no ratio to take; callers then show the target
    // without a percentage. A target of 120 on a price of 100 gives 20.
    if (!r.targetMean || !r.price || *r.price == 0)
        return std::nullopt;
    return (*r.targetMean / *r.price - 1.0) * 100.0;
}

double ratingTotal(const core::EventsReport& r)
{
    if (r.ratings.isEmpty())
        return 0;
    // The first entry is taken as the current period, here and in ratingClasses; both must read
    // the same one, or the bar's visibility and its segments would disagree.
    const core::RatingPeriod& p = r.ratings.first();
    return p.strongBuy + p.buy + p.hold + p.sell + p.strongSell;
}

bool hasCoverage(const core::EventsReport& r)
{
    return r.recKey || r.targetMean || ratingTotal(r) > 0;
}

// Empty classes are left out so that ratingSegments, which gives each class at least one pixel,
// draws nothing for a rating no analyst holds, and the legend has no "0 Sell" entry.
QList<RatingClass> ratingClasses(const core::EventsReport& r)
{
    if (r.ratings.isEmpty())
        return {};
    const core::RatingPeriod& p = r.ratings.first();
    const RatingClass all[] = {
        { QStringLiteral("Strong Buy"), p.strongBuy, theme::RATING_STRONG_BUY },
        { QStringLiteral("Buy"), p.buy, theme::GREEN },
        { QStringLiteral("Hold"), p.hold, theme::RATING_HOLD },
        { QStringLiteral("Sell"), p.sell, theme::ORANGE },
        { QStringLiteral("Strong Sell"), p.strongSell, theme::DOWN },
    };
    QList<RatingClass> out;
    for (const RatingClass& c : all)
        if (c.count > 0)
            out.append(c);
    return out;
}

// Segment i belongs to class i, which tipAt and paintEvent rely on when they index both lists.
// Each pair is a left edge and an exclusive right edge. Counts 7 and 3 in 101 px leave 100 px
// after one gap and give 0 to 70 and 71 to 101.
QList<QPair<int, int>> ratingSegments(const QList<RatingClass>& classes, int widthPx)
{
    double total = 0;
    for (const RatingClass& c : classes)
        total += c.count;
    QList<QPair<int, int>> out;
    if (total <= 0 || classes.isEmpty())
        return out;
    const int gaps = int(classes.size()) - 1;
    const double room = std::max(0, widthPx - gaps);
    // The running edge stays fractional and is rounded only for output, so rounding errors do not
    // add up along the bar.
    double start = 0;
    for (qsizetype i = 0; i < classes.size(); ++i) {
        const double end = start + room * classes[i].count / total;
        // Adding the index shifts each segment past the one-pixel gaps before it.
        const int left = int(std::lround(start)) + int(i);
        const int right = int(std::lround(end)) + int(i);
        // A share too small for a pixel is widened to one. It then uses up the gap after it but
        // does not overlap the next segment, whose left edge is at least one pixel further on.
        out.append({ left, std::max(left + 1, right) });
        start = end;
    }
    return out;
}

QList<StripCell> nextEventCells(const core::EventsReport& r, qint64 nowMs, const QLocale& locale)
{
    Spans earnings { plain(evtsDate(r.nextEarnings, locale)) };
    // With no earnings date the distance is empty, so the cell shows the dash alone.
    if (const QString away = evtsDistance(r.nextEarnings, nowMs); !away.isEmpty())
        earnings << plain(QStringLiteral(" ")) << small(away);
    Spans dividend { plain(r.dividendRate ? money(r.dividendRate, r) : fmt::DASH),
        plain(QStringLiteral(" ")) };
    if (r.dividendYield)
        dividend << small(fmt::fixed(r.dividendYield, 2) + QLatin1Char('%'));
    return {
        { QStringLiteral("NEXT EARNINGS"), earnings },
        { QStringLiteral("EX-DIVIDEND"), { plain(evtsDate(r.exDividend, locale)) } },
        { QStringLiteral("DIVIDEND PAY"), { plain(evtsDate(r.dividendDate, locale)) } },
        { QStringLiteral("DIVIDEND"), dividend },
    };
}

QList<StripCell> consensusCells(const core::EventsReport& r)
{
    QString key = fmt::DASH;
    // Works on a copy, as the report is const and replace changes its string in place:
    // "strong_buy" reads "STRONG BUY". The tone below is still taken from the raw lower-case key,
    // since ratingTone is case-sensitive.
    if (r.recKey)
        key = QString(*r.recKey).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
    Spans rating { Span { key, ratingTone(r.recKey), 0, true } };
    if (r.recMean)
        rating << plain(QStringLiteral(" ")) << small(fmt::fixed(r.recMean, 2));
    Spans mean { plain(money(r.targetMean, r)), plain(QStringLiteral(" ")) };
    // An upside of exactly zero is coloured as up. Without a usable price the mean stands alone.
    if (const std::optional<double> up = targetUpside(r))
        mean << small(fmt::plusSign(*up, 1) + fmt::numFixed(*up, 1) + QLatin1Char('%'),
            *up >= 0 ? Tone::Up : Tone::Down);
    return {
        { QStringLiteral("RATING"), rating },
        { QStringLiteral("TARGET MEAN"), mean },
        { QStringLiteral("TARGET HIGH"), { plain(money(r.targetHigh, r)) } },
        { QStringLiteral("TARGET LOW"), { plain(money(r.targetLow, r)) } },
    };
}

QList<TableRow> earningsRows(const core::EventsReport& r, const QLocale& locale)
{
    QList<TableRow> rows;
    // Walks the list backwards: the newest quarter comes first only as long as the report lists
    // its quarters from oldest to newest.
    for (auto it = r.earnings.crbegin(); it != r.earnings.crend(); ++it) {
        const std::optional<double> s = it->surprisePct;
        const QString surprise = s ? fmt::signedNum(s, 2) + QLatin1Char('%') : fmt::DASH;
        rows.append(
            TableRow({ Cell(evtsDate(it->quarter, locale)), Cell(fmt::numFixed(it->epsEstimate, 2)),
                Cell(fmt::numFixed(it->epsActual, 2)), Cell(surprise, directionTone(s)) }));
    }
    return rows;
}

RatingBar::RatingBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RatingBar"));
    setFixedHeight(10);
    setMaximumWidth(BAR_MAX_PX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RatingBar::setClasses(const QList<RatingClass>& classes)
{
    m_classes = classes;
    update();
}

// Computes the segments afresh from the current width, as paintEvent does, so the tip matches what
// is drawn after a resize without any stored geometry. The right edge is exclusive, which leaves
// the gap pixel without a tip.
QString RatingBar::tipAt(int x) const
{
    const QList<QPair<int, int>> segments = ratingSegments(m_classes, width());
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (x >= segments[i].first && x < segments[i].second)
            return QStringLiteral("%1 %2").arg(m_classes[i].count).arg(m_classes[i].label);
    return {};
}

void RatingBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QList<QPair<int, int>> segments = ratingSegments(m_classes, width());
    for (qsizetype i = 0; i < segments.size(); ++i)
        p.fillRect(QRect(segments[i].first, 0, segments[i].second - segments[i].first, height()),
            m_classes[i].color);
}

bool RatingBar::event(QEvent* event)
{
    // The text depends on the pointer's position, so a single fixed tooltip on the widget would
    // not do. Between segments the tip is hidden, or the last segment's text would linger.
    // Returning true ends the handling here.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tipAt(help->pos().x());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), theme::plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

// Widgets made without a parent are adopted by the body when its layouts take them in. m_name is
// declared as a QLabel but must stay an ElidedLabel, because render casts it. The earnings table
// starts null and is created further down, once its style is set.
EventsPanel::EventsPanel(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("loading events…"), Reread::HideContent, this))
    , m_symbol(theme::plainLabel(QString()))
    , m_name(new ElidedLabel)
    , m_price(theme::plainLabel(QString()))
    , m_next(new Strip(StripStyle { 120, 720, 9, 13 }))
    , m_analysts(theme::plainLabel(QString()))
    , m_noCoverage(theme::plainLabel(QStringLiteral("no analyst coverage")))
    , m_consensus(new Strip(StripStyle { 120, 720, 9, 13 }))
    , m_bar(new RatingBar)
    , m_legend(new QWidget)
    , m_legendRow(new FlowLayout(m_legend, 14, 4))
    , m_noEarnings(theme::plainLabel(QStringLiteral("no earnings history")))
    , m_earnings(nullptr)
{
    setObjectName(QStringLiteral("EventsPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(style::FLUSH);
    outer->addWidget(m_frame);
    m_frame->setFallbackError(QStringLiteral("events unavailable"));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    theme::setRole(m_symbol, "sym");
    applyFont(m_symbol, style::TITLE);
    m_name->setObjectName(QStringLiteral("name"));
    m_price->setObjectName(QStringLiteral("price"));
    header->addWidget(m_symbol);
    // The stretch hands the name the row's spare width; since the label asks for none itself,
    // symbol and price keep theirs.
    header->addWidget(m_name, 1);
    header->addWidget(m_price);
    column->addLayout(header);

    column->addSpacing(6);
    column->addWidget(sectionTitle(QStringLiteral("NEXT EVENTS")));
    column->addWidget(m_next);

    column->addSpacing(6);
    auto* consensusTitle = new QHBoxLayout;
    consensusTitle->setSpacing(0);
    consensusTitle->addWidget(sectionTitle(QStringLiteral("ANALYST CONSENSUS")));
    m_analysts->setObjectName(QStringLiteral("analysts"));
    theme::setRole(m_analysts, "muted");
    theme::setFont(m_analysts, SMALL_PX);
    consensusTitle->addWidget(m_analysts);
    consensusTitle->addStretch(1);
    column->addLayout(consensusTitle);
    theme::setRole(m_noCoverage, "muted");
    column->addWidget(m_noCoverage);
    column->addWidget(m_consensus);
    column->addWidget(m_bar);
    m_legendRow->setContentsMargins(style::FLUSH);
    column->addWidget(m_legend);

    column->addSpacing(6);
    column->addWidget(sectionTitle(QStringLiteral("EARNINGS — ESTIMATE vs ACTUAL")));
    theme::setRole(m_noEarnings, "muted");
    column->addWidget(m_noEarnings);
    TableStyle earnings = style::LABELLED_TABLE;
    earnings.maxWidthPx = 480;
    m_earnings = new DataTable(earnings);
    m_earnings->setExportName(QStringLiteral("earnings"));
    // A quarter is a date: it shows whole like the figures beside it.
    Column quarter(QStringLiteral("QUARTER"));
    quarter.elides = false;
    m_earnings->setColumns({ quarter, Column(QStringLiteral("EPS EST"), Qt::AlignRight),
        Column(QStringLiteral("EPS ACT"), Qt::AlignRight),
        Column(QStringLiteral("SURPRISE"), Qt::AlignRight) });
    column->addWidget(m_earnings);

    m_frame->setContent(body);
    // Comes last because render writes to the widgets made above, the earnings table included. The
    // symbol is captured by value, so the reader does not depend on the constructor's argument
    // outliving the call.
    m_frame->load<core::EventsReport>(
        [symbol](QObject* ctx, core::Callback<core::EventsReport> done) {
            core::fetchEvents(ctx, symbol, std::move(done));
        },
        [this](const core::EventsReport& r) { render(r); });
}

void EventsPanel::render(const core::EventsReport& r)
{
    m_symbol->setText(r.symbol);
    static_cast<ElidedLabel*>(m_name)->setFullText(r.name);
    m_price->setText(fmt::px(r.price, r.currency));
    m_next->setCells(nextEventCells(r, core::nowMs()));

    // A count that is missing or zero leaves the label blank. The text brings its own leading
    // separator, as the title row has no spacing.
    const bool counted = r.numAnalysts && *r.numAnalysts != 0;
    m_analysts->setText(
        counted ? QStringLiteral(" · %1 analysts").arg(fmt::num(r.numAnalysts, 0)) : QString());
    const bool covered = hasCoverage(r);
    m_noCoverage->setVisible(!covered);
    m_consensus->setVisible(covered);
    m_consensus->setCells(consensusCells(r));
    const QList<RatingClass> classes = ratingClasses(r);
    // A rating or a mean target can exist without counted ratings; the cells then show while the
    // bar and legend stay hidden.
    const bool distributed = covered && ratingTotal(r) > 0;
    m_bar->setVisible(distributed);
    m_legend->setVisible(distributed);
    m_bar->setClasses(classes);
    // takeAt hands over the layout item but not the widget inside it, so both are deleted;
    // otherwise old legend entries would remain as children of m_legend beside the new ones.
    while (QLayoutItem* item = m_legendRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const RatingClass& c : classes) {
        auto* entry = new QWidget(m_legend);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(style::FLUSH);
        row->setSpacing(5);
        auto* square = new QWidget(entry);
        square->setObjectName(QStringLiteral("swatch"));
        square->setFixedSize(8, 8);
        QPalette pal = square->palette();
        pal.setColor(QPalette::Window, c.color);
        square->setPalette(pal);
        // A plain QWidget does not fill its background from the palette by default; without this
        // the square would not show its colour.
        square->setAutoFillBackground(true);
        auto* text = theme::plainLabel(QStringLiteral("%1 %2").arg(c.count).arg(c.label), entry);
        text->setObjectName(QStringLiteral("legendText"));
        theme::setRole(text, "muted");
        applyFont(text, style::HINT);
        row->addWidget(square, 0, Qt::AlignVCenter);
        row->addWidget(text);
        m_legendRow->addWidget(entry);
    }

    m_noEarnings->setVisible(r.earnings.isEmpty());
    m_earnings->setVisible(!r.earnings.isEmpty());
    m_earnings->setRows(earningsRows(r));
}

} // namespace verdanix::ui
