// The price chart's studies row (the service studies, volume, the terminal's own studies and
// "+ STUDY") and its legend.

#include "components/functions/GpPanel.h"

#include "components/functions/StudyEditor.h"
#include "components/panel/Chips.h"

#include <QMenu>

#include <algorithm>

namespace verdanix::ui {

namespace {

// Keys of the chips after the service studies' in the studies row.
const QString VOLUME_KEY = QStringLiteral("VOL");
const QString ADD_KEY = QStringLiteral("+STUDY");
// This is a prefix: the study's position in the library follows it, so the third library study has
// the key "lib:2". onStudyChip cuts the prefix off again to get the index back.
const QString LIBRARY_KEY = QStringLiteral("lib:");

} // namespace

void Chart::addLibraryStudy(const core::StudySpec& spec)
{
    // The order matters here and in the two methods below. The library changes first, the
    // preferences then copy its specs, the chips are drawn from the library, and prefsChanged goes
    // out last so that its receivers get the finished state.
    m_library.add(spec, m_raw);
    m_prefs.studies = m_library.specs();
    showStudyChips();
    emit prefsChanged(m_prefs);
}

void Chart::editLibraryStudy(int index, const core::StudySpec& spec)
{
    // An unchanged spec returns here too, so confirming the editor without a change recomputes
    // nothing and emits no prefsChanged.
    if (index < 0 || index >= m_library.specs().size() || m_library.specs()[index] == spec)
        return;
    m_library.replace(index, spec, m_raw);
    m_prefs.studies = m_library.specs();
    showStudyChips();
    emit prefsChanged(m_prefs);
}

void Chart::removeLibraryStudy(int index)
{
    // The index was bound when the menu was opened, so it is checked again at the time of use.
    if (index < 0 || index >= m_library.specs().size())
        return;
    m_library.remove(index);
    m_prefs.studies = m_library.specs();
    showStudyChips();
    emit prefsChanged(m_prefs);
}

void Chart::showStudyChips()
{
    // Without a chip row the legend is not refreshed from here either, as the call below is never
    // reached.
    if (!m_studyChips)
        return;
    QList<ChipItem> items;
    for (const Study& st : studies())
        items.append({ st.key, st.label, st.color });
    items.append({ VOLUME_KEY, QStringLiteral("VOL"), std::nullopt });
    // The lit chips are the enabled service studies, volume while it is shown, and each library
    // study, which counts as on for as long as it is in the library. ADD_KEY is left out, so "+
    // STUDY" stays unlit.
    QSet<QString> active = m_enabled;
    if (volumeShown())
        active.insert(VOLUME_KEY);
    for (int i = 0; i < m_library.specs().size(); ++i) {
        const QString key = LIBRARY_KEY + QString::number(i);
        items.append({ key, m_library.specs()[i].label(), m_library.color(i) });
        active.insert(key);
    }
    items.append({ ADD_KEY, QStringLiteral("+ STUDY"), std::nullopt });
    // The chips are made again only when the row changed: a toggle keeps the very chip clicked.
    QStringList row;
    // Key, label and accent colour of each chip form one string, so a change of colour alone also
    // rebuilds the row. A chip without an accent ends in an empty part, as in "VOL\nVOL\n".
    for (const ChipItem& item : items)
        row << item.key + QLatin1Char('\n') + item.label + QLatin1Char('\n')
                + (item.accent ? item.accent->name() : QString());
    if (row != m_chipRow) {
        m_chipRow = row;
        m_studyChips->setItems(items);
    }
    // This runs even when the row is unchanged, which is what undoes the toggle a click has just
    // made on a chip.
    m_studyChips->setActiveKeys(active);
    updateLegend();
    m_studyChips->chip(VOLUME_KEY)->setToolTip(QStringLiteral("volume pane"));
    m_studyChips->chip(ADD_KEY)->setToolTip(QStringLiteral("add a study"));
    for (int i = 0; i < m_library.specs().size(); ++i)
        libraryChip(i)->setToolTip(
            QStringLiteral("edit or remove ") + m_library.specs()[i].label());
}

void Chart::onStudyChip(const QString& key)
{
    if (key == VOLUME_KEY) {
        setVolume(!volumeShown());
    } else if (key == ADD_KEY) {
        // A click on a chip toggles it; "+ STUDY" only opens its menu.
        showStudyChips();
        // The chip is looked up only after showStudyChips, since that call may have replaced the
        // chips.
        Chip* chip = addStudyChip();
        m_addMenu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
    } else if (key.startsWith(LIBRARY_KEY)) {
        openStudyMenu(key.mid(LIBRARY_KEY.size()).toInt());
    } else {
        // Keys that are none of the above belong to the service studies, whose chips are plain
        // on/off switches.
        setStudy(key, !studyEnabled(key));
    }
}

Chip* Chart::volumeChip() const { return studyChip(VOLUME_KEY); }

Chip* Chart::addStudyChip() const { return studyChip(ADD_KEY); }

Chip* Chart::libraryChip(int index) const
{
    return studyChip(LIBRARY_KEY + QString::number(index));
}

void Chart::openStudyMenu(int index)
{
    if (index < 0 || index >= m_library.specs().size())
        return;
    // The click toggled the chip; it stays lit while the study is on the chart.
    showStudyChips();
    Chip* chip = libraryChip(index);
    auto* menu = new QMenu(this);
    // Each click makes a new menu; without this attribute the closed ones would pile up as
    // children of the chart.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const core::StudySpec spec = m_library.specs()[index];
    QAction* edit = menu->addAction(QStringLiteral("Edit…"));
    // A kind without parameters has nothing to edit, so only "Remove" can be used for it.
    edit->setEnabled(!studyParamNames(spec.kind).isEmpty());
    connect(edit, &QAction::triggered, this, [this, index, spec] {
        auto* editor = new StudyEditor(spec, this);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        connect(editor, &StudyEditor::edited, this,
            [this, index](const core::StudySpec& s) { editLibraryStudy(index, s); });
        editor->open();
    });
    connect(menu->addAction(QStringLiteral("Remove")), &QAction::triggered, this,
        [this, index] { removeLibraryStudy(index); });
    menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
}

// Finds the bar the legend describes: none without bars, the last one without a crosshair. The
// binary search needs m_raw in ascending time order. With bars at 100, 200 and 300, a crosshair at
// 200 gives index 1, at 250 also 1, at 400 gives 2 and at 50 gives 0.
std::optional<int> Chart::legendBar() const
{
    if (m_raw.isEmpty())
        return std::nullopt;
    const std::optional<chart::Time> t = m_chart->crosshairTime();
    if (!t)
        return int(m_raw.size()) - 1;
    const auto it = std::lower_bound(m_raw.cbegin(), m_raw.cend(), *t,
        [](const core::Candle& c, chart::Time at) { return c.time < at; });
    // Under the crosshair at a time without a bar of ours (a study reaching further): the
    // nearest bar before it.
    if (it == m_raw.cend() || it->time != *t)
        return it == m_raw.cbegin() ? 0 : int(it - m_raw.cbegin()) - 1;
    return int(it - m_raw.cbegin());
}

// Lists the enabled service studies first, then the library's columns. A study without a value at
// this bar keeps its entry with an empty value, so the entries stay the same from bar to bar;
// dataCsv relies on that to line up its columns.
QList<LegendValue> Chart::studyValues(int index) const
{
    QList<LegendValue> out;
    if (index < 0 || index >= m_raw.size())
        return out;
    const chart::Time t = m_raw[index].time;
    // Service study lines are matched by exact time, not by index, because a line need not start
    // or end with the bars. Library values are read by bar index instead.
    const auto at = [&](chart::SeriesId id) -> std::optional<double> {
        const QList<chart::LinePoint> line = m_chart->line(id);
        const auto it = std::lower_bound(line.cbegin(), line.cend(), t,
            [](const chart::LinePoint& p, chart::Time when) { return p.time < when; });
        return it != line.cend() && it->time == t ? std::optional(it->value) : std::nullopt;
    };
    for (const Study& s : studies())
        if (studyEnabled(s.key))
            out.append({ s.label, s.color, at(m_study.value(s.key)) });
    for (const StudyColumn& c : m_library.columns())
        out.append({ c.name, c.color, m_library.value(c, index) });
    return out;
}

void Chart::updateLegend()
{
    if (!m_legend)
        return;
    const std::optional<int> i = legendBar();
    if (!i) {
        m_legend->setSegments({});
        return;
    }
    // The first bar has no predecessor, so it is passed on without a previous close.
    const std::optional<double> previous
        = *i > 0 ? std::optional(m_raw[*i - 1].close) : std::nullopt;
    m_legend->setSegments(legendLine(m_raw[*i], previous, volumeShown(), studyValues(*i)));
}

} // namespace verdanix::ui
