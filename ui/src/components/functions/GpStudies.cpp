/*
 * Turns study specs into chart series and keeps their values in step with the bars. Each entry
 * ties a spec to its series ids and its last computed output. Changes made directly go through
 * make() for the series, then compute() and show() for the points. A bars load instead runs
 * prepare() and chartSeries() first, and its result fits only if holds() still says so, after
 * which adoptValues() takes the values. Ticks go through updateLast(), which builds on the output
 * that either path left behind.
 */
#include "components/functions/GpStudies.h"

#include "chart/ChartWidget.h"
#include "chart/PreparedSeries.h"
#include "theme.h"

#include <cmath>

namespace verdanix::ui {

namespace {

/// Chip and line colours of the terminal's own studies, by order of adding; the four service
/// studies keep theirs.
const QList<QColor>& palette()
{
    static const QList<QColor> colors { theme::TEAL, theme::SOFT_RED, theme::LIGHT, theme::YELLOW,
        theme::VIOLET, theme::BLUE, theme::ORANGE };
    return colors;
}

/// Oscillators bounded to 0 to 100 keep that scale, with their usual guide levels.
std::optional<std::pair<double, double>> boundedRange(core::StudyKind kind)
{
    if (kind == core::StudyKind::Rsi || kind == core::StudyKind::Stochastic)
        return std::pair { 0.0, 100.0 };
    return std::nullopt;
}

QList<double> guides(core::StudyKind kind)
{
    if (kind == core::StudyKind::Rsi)
        return { 30, 70 };
    if (kind == core::StudyKind::Stochastic)
        return { 20, 80 };
    return {};
}

} // namespace

// The order matches the output lines of the computed study, since columns() uses a name's position
// as the line index that value() reads. The single empty name of the default case makes columns()
// use the bare study label.
QStringList studyLineNames(core::StudyKind kind)
{
    switch (kind) {
    case core::StudyKind::Bollinger:
        return { QStringLiteral("middle"), QStringLiteral("upper"), QStringLiteral("lower") };
    case core::StudyKind::Stochastic:
        return { QStringLiteral("%K"), QStringLiteral("%D") };
    case core::StudyKind::Macd:
        return { QStringLiteral("macd"), QStringLiteral("signal"), QStringLiteral("hist") };
    default:
        return { QString() };
    }
}

LibraryStudies::LibraryStudies(chart::ChartWidget* chart)
    : m_chart(chart)
{ }

QColor LibraryStudies::color(int index) const
{
    return index >= 0 && index < int(m_entries.size()) ? m_entries[index].color : QColor();
}

// Creates the series but no points; the caller must draw the entry afterwards. A study without its
// own pane leaves the pane name empty, and its series go in under that empty name.
LibraryStudies::Entry LibraryStudies::make(const core::StudySpec& spec, const QColor& color)
{
    Entry e;
    e.spec = spec;
    e.color = color;
    if (spec.ownPane()) {
        e.pane = QStringLiteral("study-%1").arg(m_nextPane++);
        m_chart->addPane(e.pane, spec.label());
        m_chart->setScaleMargins(e.pane, 0.1, 0.08);
    }
    const auto range = boundedRange(spec.kind);
    if (spec.kind == core::StudyKind::Macd)
        e.hist = m_chart->addHistogram({ e.pane });
    // MACD's third output is drawn by the histogram series, so just its first two become lines.
    const int lines = spec.kind == core::StudyKind::Macd ? 2 : spec.lineCount();
    for (int j = 0; j < lines; ++j) {
        // A second line of the same study (Stochastic's %D, MACD's signal) reads apart in orange.
        const QColor c
            = j == 1 && spec.kind != core::StudyKind::Bollinger ? theme::ORANGE : e.color;
        const chart::SeriesId id = m_chart->addLine({ c, 1, e.pane, range, false });
        // Guide levels hang on the first line alone; otherwise Stochastic, with two lines, would
        // get 20 and 80 twice.
        if (j == 0)
            for (double level : guides(spec.kind))
                m_chart->addPriceLine(id, level, { theme::GUIDE, 1, true });
        e.lines.append(id);
    }
    return e;
}

// The counter only moves forward, so removing a study does not free its colour. With seven
// colours, the eighth study made gets the first one again.
QColor LibraryStudies::nextColor() { return palette()[m_nextColor++ % palette().size()]; }

// Takes the series off the chart but leaves the entry itself in the list. It has to run before an
// entry is erased or overwritten, because the entry holds the ids needed to remove them.
void LibraryStudies::drop(Entry& e)
{
    for (chart::SeriesId id : e.lines)
        m_chart->removeSeries(id);
    if (e.hist)
        m_chart->removeSeries(e.hist);
    e.lines.clear();
    e.hist = 0;
}

// Rebuilds the plain spec list that specs() returns and holds() compares with; it must follow
// every change to the entries.
void LibraryStudies::syncSpecs()
{
    m_specs.clear();
    for (const Entry& e : m_entries)
        m_specs.append(e.spec);
}

void LibraryStudies::setSpecs(const QList<core::StudySpec>& specs, const QList<core::Candle>& bars)
{
    // The old series go first, as clearing the entries would lose their ids.
    for (Entry& e : m_entries)
        drop(e);
    m_entries.clear();
    for (const core::StudySpec& s : specs)
        if (s.valid())
            m_entries.push_back(make(s, nextColor()));
    syncSpecs();
    setBars(bars);
}

void LibraryStudies::add(const core::StudySpec& spec, const QList<core::Candle>& bars)
{
    if (!spec.valid())
        return;
    m_entries.push_back(make(spec, nextColor()));
    syncSpecs();
    draw(m_entries.back(), bars);
}

void LibraryStudies::replace(
    int index, const core::StudySpec& spec, const QList<core::Candle>& bars)
{
    if (index < 0 || index >= int(m_entries.size()) || !spec.valid())
        return;
    Entry& e = m_entries[index];
    // An edited study keeps its colour and its place among the chips.
    const QColor kept = e.color;
    // make() builds a new entry with new series, and a new pane for an oscillator, so the old
    // series must be gone before the assignment overwrites their ids.
    drop(e);
    e = make(spec, kept);
    syncSpecs();
    draw(e, bars);
}

void LibraryStudies::remove(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    drop(m_entries[index]);
    // Later studies move down by one, so an index above the removed one now names the next study.
    m_entries.erase(m_entries.begin() + index);
    syncSpecs();
}

namespace {

// Keeps two forms of the result: values with one slot per bar, and chart points without the
// non-finite ones. If the first 13 of 100 values are not finite, the line gets 87 points while the
// values still count 100, so a bar index keeps working on them.
LibraryStudies::Prepared::Study compute(
    const core::StudySpec& spec, const QList<core::Candle>& bars)
{
    LibraryStudies::Prepared::Study out;
    out.out = core::computeStudy(spec, bars);
    const int lines = spec.kind == core::StudyKind::Macd ? 2 : spec.lineCount();
    for (int j = 0; j < lines; ++j) {
        QList<chart::LinePoint> points;
        points.reserve(chart::withRoom(bars.size()));
        const QVector<double>& v = out.out.lines[j];
        for (int i = 0; i < bars.size(); ++i)
            if (std::isfinite(v[i]))
                points.append({ bars[i].time, v[i] });
        out.lines.append(std::move(points));
    }
    if (spec.kind == core::StudyKind::Macd) {
        out.hist.reserve(chart::withRoom(bars.size()));
        const QVector<double>& v = out.out.lines[2];
        for (int i = 0; i < bars.size(); ++i)
            if (std::isfinite(v[i]))
                out.hist.append(
                    { bars[i].time, v[i], v[i] >= 0 ? theme::HIST_UP : theme::HIST_DOWN });
    }
    return out;
}

} // namespace

// The values stay with the entry for updateLast() and value(); the points are moved on to the
// chart.
void LibraryStudies::show(Entry& e, Prepared::Study study)
{
    e.out = std::move(study.out);
    for (int j = 0; j < e.lines.size() && j < study.lines.size(); ++j)
        m_chart->setLine(e.lines[j], std::move(study.lines[j]));
    if (e.hist)
        m_chart->setHistogram(e.hist, std::move(study.hist));
}

void LibraryStudies::draw(Entry& e, const QList<core::Candle>& bars)
{
    show(e, compute(e.spec, bars));
}

LibraryStudies::Prepared LibraryStudies::prepare(
    const QList<core::StudySpec>& specs, const QList<core::Candle>& bars)
{
    Prepared out;
    for (const core::StudySpec& s : specs) {
        // Skips invalid specs as setSpecs() and add() do, so position i here matches entry i when
        // the specs are the same.
        if (!s.valid())
            continue;
        out.specs.append(s);
        out.studies.push_back(compute(s, bars));
    }
    return out;
}

std::vector<LibraryStudies::Ids> LibraryStudies::seriesIds() const
{
    std::vector<Ids> out;
    for (const Entry& e : m_entries)
        out.push_back({ e.lines, e.hist });
    return out;
}

void LibraryStudies::chartSeries(
    Prepared& prepared, std::vector<Ids> ids, std::vector<chart::PreparedSeries>& out)
{
    // On a count mismatch nothing is moved and the ids stay empty, so holds() then refuses the
    // result.
    if (ids.size() != prepared.studies.size())
        return;
    for (size_t i = 0; i < ids.size(); ++i) {
        Prepared::Study& study = prepared.studies[i];
        for (int j = 0; j < ids[i].lines.size() && j < study.lines.size(); ++j)
            out.push_back(chart::preparedLine(ids[i].lines[j], std::move(study.lines[j])));
        if (ids[i].hist)
            out.push_back(chart::preparedHistogram(ids[i].hist, std::move(study.hist)));
    }
    // Set last because the loop still reads the ids. The per-bar values remain in the prepared
    // studies for adoptValues().
    prepared.ids = std::move(ids);
}

// Equal specs are not enough: a study removed and added again can have the same parameters but
// other series, so the ids are compared too.
bool LibraryStudies::holds(const Prepared& prepared) const
{
    return prepared.ids.size() == prepared.studies.size() && prepared.specs == m_specs
        && prepared.ids == seriesIds();
}

// Pairs values with entries by position, which is right only while holds() is true.
void LibraryStudies::adoptValues(Prepared prepared)
{
    for (size_t i = 0; i < m_entries.size() && i < prepared.studies.size(); ++i)
        m_entries[i].out = std::move(prepared.studies[i].out);
}

void LibraryStudies::setBars(const QList<core::Candle>& bars)
{
    for (Entry& e : m_entries)
        draw(e, bars);
}

// Needs each entry's output to be already computed for the preceding bars, since updateStudy()
// works on that stored output.
void LibraryStudies::updateLast(const QList<core::Candle>& bars)
{
    if (bars.isEmpty())
        return;
    const int last = int(bars.size()) - 1;
    const chart::Time t = bars.last().time;
    for (Entry& e : m_entries) {
        core::updateStudy(e.spec, bars, e.out);
        for (int j = 0; j < e.lines.size(); ++j) {
            const double v = e.out.lines[j][last];
            // A value that is not finite sends nothing to the chart, as in compute().
            if (std::isfinite(v))
                m_chart->updateLine(e.lines[j], { t, v });
        }
        if (e.hist) {
            const double v = e.out.lines[2][last];
            if (std::isfinite(v))
                m_chart->updateHistogram(
                    e.hist, { t, v, v >= 0 ? theme::HIST_UP : theme::HIST_DOWN });
        }
    }
}

QList<StudyColumn> LibraryStudies::columns() const
{
    QList<StudyColumn> out;
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const Entry& e = m_entries[i];
        const QStringList names = studyLineNames(e.spec.kind);
        for (int j = 0; j < names.size(); ++j) {
            const QString name = names[j].isEmpty() ? e.spec.label()
                                                    : e.spec.label() + QLatin1Char(' ') + names[j];
            const QColor c
                = j == 1 && e.spec.kind != core::StudyKind::Bollinger ? theme::ORANGE : e.color;
            out.append({ name, c, i, j });
        }
    }
    return out;
}

std::optional<double> LibraryStudies::value(const StudyColumn& column, int bar) const
{
    if (column.study < 0 || column.study >= int(m_entries.size()))
        return std::nullopt;
    const core::StudySeries& s = m_entries[column.study].out;
    // The bar is checked against the stored values rather than the chart's bars, so an output that
    // is empty or shorter gives no value instead of an out-of-range read.
    if (column.line >= s.lines.size() || bar < 0 || bar >= s.lines[column.line].size())
        return std::nullopt;
    const double v = s.lines[column.line][bar];
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

QList<chart::SeriesId> LibraryStudies::series(int index) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return {};
    // Works on a copy, so appending the histogram does not alter the entry's own list of lines.
    QList<chart::SeriesId> out = m_entries[index].lines;
    if (m_entries[index].hist)
        out.append(m_entries[index].hist);
    return out;
}

QString LibraryStudies::paneOf(int index) const
{
    return index >= 0 && index < int(m_entries.size()) ? m_entries[index].pane : QString();
}

} // namespace verdanix::ui
