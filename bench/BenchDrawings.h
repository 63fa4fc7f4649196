// Drawings for the chart benchmarks: every kind, spread over the candles and anchored on bars.
#pragma once

#include "chart/ChartWidget.h"
#include "chart/DrawingGeometry.h"
#include "chart/DrawingLayer.h"
#include "theme.h"

#include <QList>

namespace verdanix::bench {

/// `count` drawings of every kind in turn, each over its own stretch of `candles`.
inline QList<chart::Drawing> makeDrawings(const QList<chart::Candle>& candles, int count)
{
    const chart::DrawingKind kinds[] = { chart::DrawingKind::Trend, chart::DrawingKind::Ray,
        chart::DrawingKind::HLine, chart::DrawingKind::VLine, chart::DrawingKind::Rect,
        chart::DrawingKind::Fib, chart::DrawingKind::Text };
    QList<chart::Drawing> out;
    const qsizetype stride = candles.size() / (count + 1);
    for (int i = 0; i < count; ++i) {
        const chart::Candle& a = candles[stride * i];
        const chart::Candle& b = candles[stride * (i + 1)];
        const chart::DrawingKind kind = kinds[i % 7];
        chart::Drawing d { QString::number(i), kind, {}, ui::theme::AMBER,
            kind == chart::DrawingKind::Text ? QStringLiteral("note %1").arg(i) : QString() };
        d.anchors.append({ a.time * 1000, a.low });
        if (chart::anchorCount(kind) == 2)
            d.anchors.append({ b.time * 1000, b.high });
        out.append(d);
    }
    return out;
}

/// The GP's drawing layer on `chart` (owned by it), holding `drawings`.
inline chart::DrawingLayer* addDrawingLayer(
    chart::ChartWidget& chart, const QList<chart::Drawing>& drawings)
{
    auto* layer = new chart::DrawingLayer(&chart,
        chart::DrawingStyle {
            ui::theme::AMBER, ui::theme::BG, ui::theme::PANEL, ui::theme::AMBER, chart.font() });
    layer->setDrawings(drawings);
    return layer;
}

} // namespace verdanix::bench
