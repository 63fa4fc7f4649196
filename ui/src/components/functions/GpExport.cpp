// Export of the price chart: its image and its data, from the chart's context menu and File.

#include "components/functions/GpExport.h"

#include "components/functions/GpPanel.h"
#include "lib/csv.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace verdanix::ui {

namespace {

// Writes the fewest digits that read back as the same double: 0.1 stays "0.1" instead of
// "0.10000000000000001".
QString number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

QString startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform can name a pictures folder that does not exist, so it is checked before use and
    // the home folder stands in.
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

/// The chart the File menu acts on: the one holding the focus, else the first one shown.
Chart* currentChart(QWidget* window)
{
    // Climbs from the focused widget through its parents, so focus on something nested inside a
    // chart still selects that chart.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* chart = qobject_cast<Chart*>(w))
            return chart;
    if (!window)
        return nullptr;
    // Charts that are hidden or have no symbol are passed over here, while the focused chart above
    // is taken as it is.
    for (Chart* chart : window->findChildren<Chart*>())
        if (chart->isVisible() && !chart->symbol().isEmpty())
            return chart;
    return nullptr;
}

void report(QWidget* parent, const QString& title, const QString& error)
{
    qWarning("chart export: %s", qPrintable(error));
    QMessageBox::warning(parent, title, error);
}

void saveImage(Chart* chart)
{
    const QString path = QFileDialog::getSaveFileName(chart, QStringLiteral("Save Chart Image"),
        QDir(startFolder()).filePath(chart->exportName() + QStringLiteral(".png")),
        QStringLiteral("PNG images (*.png)"));
    QString error;
    // A cancelled dialog returns an empty path, which ends the action without a message.
    if (!path.isEmpty() && !chart->saveImage(path, &error))
        report(chart, QStringLiteral("Save Chart Image"), error);
}

void exportData(Chart* chart)
{
    const QString path = QFileDialog::getSaveFileName(chart, QStringLiteral("Export Chart Data"),
        QDir(startFolder()).filePath(chart->exportName() + QStringLiteral(".csv")),
        QStringLiteral("CSV files (*.csv);;All files (*)"));
    QString error;
    if (!path.isEmpty() && !chart->saveData(path, &error))
        report(chart, QStringLiteral("Export Chart Data"), error);
}

} // namespace

// Each record has six fixed fields plus one per study, so two studies give eight fields. A missing
// value still adds an empty field, which keeps later columns in place. Without bars only the
// header is written.
QString chartDataCsv(const QList<core::Candle>& bars, const QStringList& studyColumns,
    const std::function<std::optional<double>(int, int)>& value)
{
    QList<QStringList> records;
    records.reserve(bars.size() + 1);
    records.append(
        QStringList { QStringLiteral("time"), QStringLiteral("open"), QStringLiteral("high"),
            QStringLiteral("low"), QStringLiteral("close"), QStringLiteral("volume") }
        + studyColumns);
    for (int i = 0; i < bars.size(); ++i) {
        const core::Candle& b = bars[i];
        // Bar times are seconds since the epoch; a time of 0 would read "1970-01-01T00:00:00Z".
        QStringList row { QDateTime::fromSecsSinceEpoch(b.time, Qt::UTC).toString(Qt::ISODate),
            number(b.open), number(b.high), number(b.low), number(b.close), number(b.volume) };
        for (int c = 0; c < studyColumns.size(); ++c) {
            const std::optional<double> v = value(c, i);
            row.append(v ? number(*v) : QString());
        }
        records.append(row);
    }
    return core::toCsv(records);
}

void addChartExportActions(QMenu* menu, Chart* chart)
{
    // The chart may be destroyed while the menu still exists; the guarded pointer then turns null
    // and the entries do nothing.
    QPointer<Chart> target(chart);
    menu->addAction(QStringLiteral("&Save Chart Image…"), menu, [target] {
        if (target)
            saveImage(target);
    });
    menu->addAction(QStringLiteral("Cop&y Chart Image"), menu, [target] {
        if (target)
            target->copyImage();
    });
    menu->addAction(QStringLiteral("&Export Chart Data…"), menu, [target] {
        if (target)
            exportData(target);
    });
}

void addChartExportActions(QMenu* fileMenu, QWidget* window)
{
    QList<QAction*> actions;
    QPointer<QWidget> owner(window);
    // Wraps an action so that the chart is looked up when the entry is triggered, not when the
    // menu is built. It takes a plain function pointer, so only free functions and lambdas without
    // captures fit.
    const auto on = [owner](void (*act)(Chart*)) {
        return [owner, act] {
            if (Chart* chart = currentChart(owner))
                act(chart);
        };
    };
    actions << fileMenu->addAction(QStringLiteral("&Save Chart Image…"), fileMenu, on(saveImage));
    actions << fileMenu->addAction(QStringLiteral("Cop&y Chart Image"), fileMenu,
        on([](Chart* chart) { chart->copyImage(); }));
    actions << fileMenu->addAction(QStringLiteral("&Export Chart Data…"), fileMenu, on(exportData));
    // Enabled states are refreshed only as the menu opens, which is why the handlers above check
    // for a chart once more.
    QObject::connect(fileMenu, &QMenu::aboutToShow, fileMenu, [owner, actions] {
        const bool any = currentChart(owner) != nullptr;
        for (QAction* a : actions)
            a->setEnabled(any);
    });
}

// Gives the file name offered in the dialogs, without extension: symbol ABC with range 1Y becomes
// "ABC-1Y".
QString Chart::exportName() const { return m_symbol + QLatin1Char('-') + m_range; }

QImage Chart::renderImage(qreal scale) const
{
    // The plot draws itself (drawings included) from its data, so the picture does not depend on
    // what was last painted on screen; what lies over it in the body (the legend, the hint) is
    // painted on top where it shows. An open note editor is a child of the plot: unplaced text
    // stays out.
    QImage image = m_chart->renderImage(scale);
    QPainter painter(&image);
    for (QWidget* over : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Visibility is tested relative to the body, so an overlay still counts when the window
        // itself is hidden.
        if (over == m_chart || !over->isVisibleTo(m_body))
            continue;
        // The position is converted from the body to the plot: an overlay at (12, 8) over a plot
        // at (4, 0) lands at (8, 8). DrawChildren alone leaves out the window background, so the
        // plot shows through around the overlay's content.
        over->render(&painter, over->pos() - m_chart->pos(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

bool Chart::saveImage(const QString& path, QString* error) const
{
    // The format is fixed by the argument, so the file holds PNG data whatever extension the user
    // typed.
    if (renderImage().save(path, "PNG"))
        return true;
    if (error)
        *error = QStringLiteral("could not write %1").arg(path);
    return false;
}

void Chart::copyImage() const { QApplication::clipboard()->setImage(renderImage()); }

QString Chart::dataCsv() const
{
    // The first bar supplies the column names for the whole file, which works because studyValues
    // lists the same studies for each bar.
    const QList<LegendValue> names = m_raw.isEmpty() ? QList<LegendValue> {} : studyValues(0);
    QStringList columns;
    for (const LegendValue& v : names)
        columns << v.name;
    // Values per bar come through the same path as the legend's, so both read alike.
    QList<QList<LegendValue>> rows;
    rows.reserve(m_raw.size());
    // Values are collected once per bar up front, so the callback below only indexes into them
    // instead of searching the study lines for every cell.
    for (int i = 0; i < m_raw.size(); ++i)
        rows.append(studyValues(i));
    return chartDataCsv(m_raw, columns, [&rows](int c, int bar) -> std::optional<double> {
        return c < rows[bar].size() ? rows[bar][c].value : std::nullopt;
    });
}

bool Chart::saveData(const QString& path, QString* error) const
{
    QFile file(path);
    // Opened without the Text flag, so the line ends produced by toCsv reach the file unchanged on
    // every platform. An existing file is emptied at this point, before the data is built.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = dataCsv().toUtf8();
    // The count is compared in UTF-8 bytes, not characters; a short write is reported as a
    // failure, like a write error.
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace verdanix::ui
