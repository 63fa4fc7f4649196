#pragma once

#include "lib/candles.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace verdanix::core {

/// The studies the terminal computes itself from the loaded bars.
enum class StudyKind { Sma, Ema, Bollinger, Vwap, Atr, Stochastic, Obv, Rsi, Macd };

/// One study with its parameters. Unused parameters are ignored (an SMA reads only `a`).
///
/// | kind       | a      | b      | c      | lines                     |
/// |------------|--------|--------|--------|---------------------------|
/// | Sma        | period |        |        | value                     |
/// | Ema        | period |        |        | value                     |
/// | Bollinger  | period | k (σ)  |        | middle, upper, lower      |
/// | Vwap       |        |        |        | value                     |
/// | Atr        | period |        |        | value                     |
/// | Stochastic | %K     | %D     | smooth | %K, %D                    |
/// | Obv        |        |        |        | value                     |
/// | Rsi        | period |        |        | value                     |
/// | Macd       | fast   | slow   | signal | macd, signal, histogram   |
struct StudySpec
{
    StudyKind kind = StudyKind::Sma;
    double a = 0;
    double b = 0;
    double c = 0;
    bool operator==(const StudySpec&) const = default;

    /// Whether the study draws in a pane of its own (an oscillator) rather than over the price.
    bool ownPane() const;
    /// Number of output lines.
    int lineCount() const;
    /// Short label with its parameters: "BB 20·2", "STOCH 14·3·3", "VWAP".
    QString label() const;
    /// Stored form: "BB:20:2", "VWAP"; parse() reads it back.
    QString key() const;
    static std::optional<StudySpec> parse(const QString& key);
    /// The usual parameters of a kind.
    static StudySpec defaults(StudyKind kind);
    /// Parameters within their limits (periods 1 to 500, k 0.1 to 10): the only specs computed.
    bool valid() const;
};

/// Keyword of a kind as shown and stored: "SMA", "EMA", "BB", "VWAP", "ATR", "STOCH", "OBV",
/// "RSI", "MACD".
QString studyKeyword(StudyKind kind);
/// Every kind, in menu order.
const QList<StudyKind>& studyKinds();

/// The outputs of one study over a list of bars: `lines[j][i]` is line j at bar i, NaN where
/// the study is not yet defined (too few bars before it). `state` holds what the next bar's step
/// needs (running sums, smoothed averages), so the forming bar recomputes from the bar before it.
struct StudySeries
{
    QVector<QVector<double>> lines;
    QVector<QVector<double>> state;
    int size() const { return lines.isEmpty() ? 0 : int(lines.first().size()); }
};

/// Computes a study over all of `bars` (ascending times, `time` in epoch seconds). Pure.
StudySeries computeStudy(const StudySpec& spec, const QList<Candle>& bars);

/// Brings `series` up to date after the last bar of `bars` changed or one bar was appended:
/// only the last bar is computed, from the state of the one before. Anything else (bars
/// replaced, more than one appended, the series of other bars) recomputes the whole list.
void updateStudy(const StudySpec& spec, const QList<Candle>& bars, StudySeries& series);

/// The Heikin-Ashi bar of `bar` following the Heikin-Ashi bar `before` (none for the first):
/// close the mean of O, H, L and C; open the midpoint of the previous open and close (of the
/// bar's own open and close for the first); high and low stretched to both. Time and volume
/// stay the bar's.
Candle heikinAshiBar(const std::optional<Candle>& before, const Candle& bar);
/// Heikin-Ashi bars of all of `bars`.
QList<Candle> heikinAshi(const QList<Candle>& bars);

} // namespace verdanix::core
