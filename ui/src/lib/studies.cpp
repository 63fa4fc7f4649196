/*
 * Computes study lines over candles one bar at a time, and converts candles to Heikin-Ashi.
 * computeStudy sizes the arrays and runs step from bar 0 upward; updateStudy runs the same step on
 * the last bar alone, which works because step reads nothing but bars and outputs up to the
 * current index. The table in info drives array sizes, labels, stored keys and validation. Lines
 * hold NaN until a study has enough bars, and the exponential averages take that NaN as the sign
 * that they still need a seed.
 */
#include "lib/studies.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace verdanix::core {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 DAY_SECS = 86400;

// One row of the table in info. `params` counts how many of a, b and c the kind uses, starting
// from a, and `lines` and `state` count the arrays that step indexes, so a change in step that
// adds an array must raise the count here.
struct KindInfo
{
    StudyKind kind;
    const char* keyword;
    int params;
    int lines;
    int state;
    bool ownPane;
    StudySpec defaults;
};

// Looks the kind up by value, so the order of the rows is free apart from the first, which is
// returned for an unlisted kind. The table is static, so the reference stays valid.
const KindInfo& info(StudyKind kind)
{
    static const KindInfo table[] = {
        { StudyKind::Sma, "SMA", 1, 1, 0, false, { StudyKind::Sma, 20 } },
        { StudyKind::Ema, "EMA", 1, 1, 0, false, { StudyKind::Ema, 20 } },
        { StudyKind::Bollinger, "BB", 2, 3, 0, false, { StudyKind::Bollinger, 20, 2 } },
        { StudyKind::Vwap, "VWAP", 0, 1, 2, false, { StudyKind::Vwap } },
        { StudyKind::Atr, "ATR", 1, 1, 0, true, { StudyKind::Atr, 14 } },
        { StudyKind::Stochastic, "STOCH", 3, 2, 1, true, { StudyKind::Stochastic, 14, 3, 3 } },
        { StudyKind::Obv, "OBV", 0, 1, 0, true, { StudyKind::Obv } },
        { StudyKind::Rsi, "RSI", 1, 1, 2, true, { StudyKind::Rsi, 14 } },
        { StudyKind::Macd, "MACD", 3, 3, 2, true, { StudyKind::Macd, 12, 26, 9 } },
    };
    for (const KindInfo& k : table)
        if (k.kind == kind)
            return k;
    return table[0];
}

// Cuts off the fraction and keeps the result at 1 or more, so that no window is empty and no
// division by a period hits zero: 14.9 gives 14, and 0 gives 1.
int period(double v) { return std::max(1, int(v)); }

/// Mean of `line` over the `n` values ending at `i`; NaN unless all of them are defined.
double windowMean(const QVector<double>& line, int i, int n)
{
    // The window would begin before bar 0. With n = 20 the first defined index is 19.
    if (i + 1 < n)
        return NaN;
    double sum = 0;
    for (int j = i - n + 1; j <= i; ++j)
        sum += line[j];
    return sum / n; // a NaN in the window makes the sum NaN
}

// Sums the window afresh on each call, so no running sum has to be kept in state or corrected when
// the last bar changes.
double closeMean(const QList<Candle>& bars, int i, int n)
{
    if (i + 1 < n)
        return NaN;
    double sum = 0;
    for (int j = i - n + 1; j <= i; ++j)
        sum += bars[j].close;
    return sum / n;
}

/// One step of an exponential average with smoothing `alpha`: `seed()` (the plain mean of the
/// first values) until the value before is defined, then carried from that one.
template <class Seed> double emaStep(double x, double prev, double alpha, const Seed& seed)
{
    // With a period of 3, alpha is 2 / 4 = 0.5, so a previous value of 10 and a new one of 14 give
    // 12.
    if (!std::isnan(prev))
        return prev + alpha * (x - prev);
    return seed();
}

// Counts a gap from the previous close as part of the range: high 12, low 11 and a previous close
// of 9 give 3, not 1. Bar 0 has no previous close and uses its own range.
double trueRange(const QList<Candle>& bars, int i)
{
    const Candle& b = bars[i];
    if (i == 0)
        return b.high - b.low;
    const double pc = bars[i - 1].close;
    return std::max({ b.high - b.low, std::abs(b.high - pc), std::abs(b.low - pc) });
}

// Gives NaN for the bar before the first, which makes emaStep and the ATR treat bar 0 as not yet
// seeded.
double at(const QVector<double>& line, int i) { return i >= 0 ? line[i] : NaN; }

/// Computes bar `i` of every line and state of the study from bars 0..i and the outputs of
/// bar i − 1: the one path of both the full computation and the forming-bar update.
void step(const StudySpec& s, const QList<Candle>& bars, int i, StudySeries& out)
{
    auto& L = out.lines;
    auto& S = out.state;
    const Candle& b = bars[i];
    switch (s.kind) {
    case StudyKind::Sma:
        L[0][i] = closeMean(bars, i, period(s.a));
        break;
    case StudyKind::Ema: {
        const int n = period(s.a);
        L[0][i] = emaStep(
            b.close, at(L[0], i - 1), 2.0 / (n + 1), [&] { return closeMean(bars, i, n); });
        break;
    }
    case StudyKind::Bollinger: {
        const int n = period(s.a);
        const double mid = closeMean(bars, i, n);
        double var = 0;
        // During warm-up the loop is skipped and dev is 0, but the NaN in mid still makes all
        // three lines NaN.
        if (!std::isnan(mid))
            for (int j = i - n + 1; j <= i; ++j)
                var += (bars[j].close - mid) * (bars[j].close - mid);
        // Population deviation, as the bands are usually drawn.
        const double dev = std::sqrt(var / n) * s.b;
        L[0][i] = mid;
        L[1][i] = mid + dev;
        L[2][i] = mid - dev;
        break;
    }
    case StudyKind::Vwap: {
        // Each UTC day is a session: the average starts afresh with its first bar.
        const bool fresh = i == 0 || bars[i - 1].time / DAY_SECS != b.time / DAY_SECS;
        const double typical = (b.high + b.low + b.close) / 3;
        // S[0] sums price times volume and S[1] sums volume. Both are rebuilt from bar i - 1, so
        // stepping the same bar again replaces its share instead of adding it twice.
        S[0][i] = (fresh ? 0 : S[0][i - 1]) + typical * b.volume;
        S[1][i] = (fresh ? 0 : S[1][i - 1]) + b.volume;
        // A session without any volume so far has no average, and the check avoids 0 / 0.
        L[0][i] = S[1][i] > 0 ? S[0][i] / S[1][i] : NaN;
        break;
    }
    case StudyKind::Atr: {
        const int n = period(s.a);
        const double prev = at(L[0], i - 1);
        if (!std::isnan(prev)) {
            // With n = 14, a previous value of 2 and a true range of 16 give (2 * 13 + 16) / 14 =
            // 3.
            L[0][i] = (prev * (n - 1) + trueRange(bars, i)) / n;
        } else if (i + 1 == n) {
            // The first value is the plain mean of the first n true ranges, and later bars carry
            // on from it.
            double sum = 0;
            for (int j = 0; j <= i; ++j)
                sum += trueRange(bars, j);
            L[0][i] = sum / n;
        } else {
            L[0][i] = NaN;
        }
        break;
    }
    case StudyKind::Stochastic: {
        const int k = period(s.a);
        double raw = NaN;
        if (i + 1 >= k) {
            double hh = bars[i].high;
            double ll = bars[i].low;
            for (int j = i - k + 1; j < i; ++j) {
                hh = std::max(hh, bars[j].high);
                ll = std::min(ll, bars[j].low);
            }
            // A flat window has no range to divide by, so the close counts as the middle.
            // Otherwise a low of 100, a high of 110 and a close of 107 give 70.
            raw = hh > ll ? 100 * (b.close - ll) / (hh - ll) : 50;
        }
        // The raw value is kept per bar because the smoothing looks back over several of them. NaN
        // passes through both means: with 14, 3, 3 the raw value starts at bar 13, %K at bar 15
        // and %D at bar 17.
        S[0][i] = raw;
        L[0][i] = windowMean(S[0], i, period(s.c));
        L[1][i] = windowMean(L[0], i, period(s.b));
        break;
    }
    case StudyKind::Obv: {
        if (i == 0) {
            // The total starts at zero, so the first bar's volume is not counted.
            L[0][i] = 0;
            break;
        }
        const double pc = bars[i - 1].close;
        const double sign = b.close > pc ? 1 : b.close < pc ? -1 : 0;
        L[0][i] = L[0][i - 1] + sign * b.volume;
        break;
    }
    case StudyKind::Rsi: {
        // Wilder's smoothing: the first averages are plain means of n changes.
        const int n = period(s.a);
        // n changes need n + 1 bars, so a period of 14 gives its first value at bar 14.
        if (i < n) {
            S[0][i] = S[1][i] = L[0][i] = NaN;
            break;
        }
        const auto change = [&](int j) { return bars[j].close - bars[j - 1].close; };
        double gain = 0;
        double loss = 0;
        if (i == n) {
            for (int j = 1; j <= n; ++j) {
                gain += std::max(change(j), 0.0);
                loss += std::max(-change(j), 0.0);
            }
            gain /= n;
            loss /= n;
        } else {
            gain = (S[0][i - 1] * (n - 1) + std::max(change(i), 0.0)) / n;
            loss = (S[1][i - 1] * (n - 1) + std::max(-change(i), 0.0)) / n;
        }
        // The averages are stored, not just the RSI, because the next bar cannot recover them from
        // their ratio.
        S[0][i] = gain;
        S[1][i] = loss;
        // Without losses the ratio would divide by zero: gains alone give 100, and no movement at
        // all gives 50. A gain of 1 against a loss of 0.5 gives 100 - 100 / 3, about 66.7.
        L[0][i] = loss == 0 ? (gain == 0 ? 50 : 100) : 100 - 100 / (1 + gain / loss);
        break;
    }
    case StudyKind::Macd: {
        const int fast = period(s.a);
        const int slow = period(s.b);
        const int sig = period(s.c);
        S[0][i] = emaStep(
            b.close, at(S[0], i - 1), 2.0 / (fast + 1), [&] { return closeMean(bars, i, fast); });
        S[1][i] = emaStep(
            b.close, at(S[1], i - 1), 2.0 / (slow + 1), [&] { return closeMean(bars, i, slow); });
        // NaN until both averages are defined, which for 12 and 26 is bar 25.
        const double macd = S[0][i] - S[1][i];
        L[0][i] = macd;
        // L[0][i] must be written before this, because the seed averages that line up to and
        // including bar i. With a signal period of 9 the seed succeeds at bar 33.
        L[1][i] = std::isnan(macd) ? NaN : emaStep(macd, at(L[1], i - 1), 2.0 / (sig + 1), [&] {
            return windowMean(L[0], i, sig);
        });
        L[2][i] = macd - L[1][i];
        break;
    }
    }
}

// Values already held survive the resize, which updateStudy relies on when a bar is appended.
void resize(const StudySpec& spec, StudySeries& out, int n)
{
    const KindInfo& k = info(spec.kind);
    out.lines.resize(k.lines);
    out.state.resize(k.state);
    for (auto& l : out.lines)
        l.resize(n);
    for (auto& l : out.state)
        l.resize(n);
}

} // namespace

QString studyKeyword(StudyKind kind) { return QString::fromLatin1(info(kind).keyword); }

const QList<StudyKind>& studyKinds()
{
    static const QList<StudyKind> kinds { StudyKind::Sma, StudyKind::Ema, StudyKind::Bollinger,
        StudyKind::Vwap, StudyKind::Atr, StudyKind::Stochastic, StudyKind::Obv, StudyKind::Rsi,
        StudyKind::Macd };
    return kinds;
}

bool StudySpec::ownPane() const { return info(kind).ownPane; }

int StudySpec::lineCount() const { return info(kind).lines; }

StudySpec StudySpec::defaults(StudyKind kind) { return info(kind).defaults; }

bool StudySpec::valid() const
{
    const KindInfo& k = info(kind);
    const double params[] = { a, b, c };
    for (int j = 0; j < k.params; ++j) {
        // Bollinger's k is a multiplier, not a period, so it has its own limits and may have a
        // fraction.
        const bool isK = kind == StudyKind::Bollinger && j == 1;
        const double lo = isK ? 0.1 : 1;
        const double hi = isK ? 10 : 500;
        // Written as a negated range test so that NaN, which fails every comparison, is rejected
        // too.
        if (!(params[j] >= lo && params[j] <= hi))
            return false;
        if (!isK && params[j] != std::floor(params[j]))
            return false;
    }
    // The fast period must be shorter than the slow one: 12 and 26 pass, 26 and 26 do not.
    return !(kind == StudyKind::Macd && a >= b);
}

QString StudySpec::label() const
{
    QStringList parts;
    const double params[] = { a, b, c };
    for (int j = 0; j < info(kind).params; ++j)
        parts << QString::number(params[j], 'g', 4);
    const QString keyword = studyKeyword(kind);
    return parts.isEmpty() ? keyword : keyword + QLatin1Char(' ') + parts.join(QStringLiteral("·"));
}

QString StudySpec::key() const
{
    QStringList parts { studyKeyword(kind) };
    const double params[] = { a, b, c };
    // Six significant digits keep a whole period up to 500 exact, while a longer k is rounded:
    // 2.1234567 is stored as 2.12346.
    for (int j = 0; j < info(kind).params; ++j)
        parts << QString::number(params[j], 'g', 6);
    return parts.join(QLatin1Char(':'));
}

std::optional<StudySpec> StudySpec::parse(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(':'));
    for (StudyKind kind : studyKinds()) {
        const KindInfo& k = info(kind);
        // The count must match as well as the keyword, so both "SMA" and "SMA:20:2" are refused.
        // split returns at least one part even for an empty key, so first() has something to read.
        if (parts.first() != QLatin1String(k.keyword) || parts.size() != k.params + 1)
            continue;
        StudySpec spec { kind };
        double* params[] = { &spec.a, &spec.b, &spec.c };
        for (int j = 0; j < k.params; ++j) {
            bool ok = false;
            *params[j] = parts[j + 1].toDouble(&ok);
            if (!ok)
                return std::nullopt;
        }
        if (!spec.valid())
            return std::nullopt;
        return spec;
    }
    return std::nullopt;
}

StudySeries computeStudy(const StudySpec& spec, const QList<Candle>& bars)
{
    StudySeries out;
    // step writes by index, so the arrays need their full size first.
    resize(spec, out, int(bars.size()));
    for (int i = 0; i < bars.size(); ++i)
        step(spec, bars, i, out);
    return out;
}

void updateStudy(const StudySpec& spec, const QList<Candle>& bars, StudySeries& series)
{
    const int n = int(bars.size());
    const int had = series.size();
    const bool shapeOk = series.lines.size() == info(spec.kind).lines
        && series.state.size() == info(spec.kind).state;
    // With 100 bars held, 100 or 101 bars now take the single step below, while 99 or 102
    // recompute everything.
    if (n == 0 || !shapeOk || (n != had && n != had + 1)) {
        series = computeStudy(spec, bars);
        return;
    }
    resize(spec, series, n);
    // Overwrites the last bar from the outputs before it, so repeated updates of a forming bar do
    // not build up.
    step(spec, bars, n - 1, series);
}

Candle heikinAshiBar(const std::optional<Candle>& before, const Candle& bar)
{
    Candle ha = bar;
    ha.close = (bar.open + bar.high + bar.low + bar.close) / 4;
    ha.open = before ? (before->open + before->close) / 2 : (bar.open + bar.close) / 2;
    // Must follow the new open and close, since either can lie outside the bar's own range. An
    // open carried over at 15 lifts a high of 14 to 15.
    ha.high = std::max({ bar.high, ha.open, ha.close });
    ha.low = std::min({ bar.low, ha.open, ha.close });
    return ha;
}

QList<Candle> heikinAshi(const QList<Candle>& bars)
{
    QList<Candle> out;
    out.reserve(bars.size());
    std::optional<Candle> before;
    for (const Candle& b : bars) {
        // Each result feeds the next bar's open, so a change to an early bar reaches all the later
        // ones.
        before = heikinAshiBar(before, b);
        out.append(*before);
    }
    return out;
}

} // namespace verdanix::core
