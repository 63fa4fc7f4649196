/*
 * Computes return, risk and indicator figures from plain vectors, with no state kept between
 * calls. covariance() underlies the standard deviation, correlation and beta; quantile() underlies
 * the historical risk figures, and ema() the MACD. An absent optional travels upward: a helper
 * that cannot produce a figure makes its caller return none as well. The indicator functions keep
 * their output aligned with the input by index.
 */
#include "Quant.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sandbox::quant {

std::vector<double> simpleReturns(const std::vector<double>& c)
{
    std::vector<double> r;
    if (c.size() < 2)
        return r;
    r.reserve(c.size() - 1);
    // A zero previous close yields a return of 0, which avoids the division and keeps the series
    // one shorter than the input. 100, 110, 99 gives 0.10 and -0.10.
    for (std::size_t i = 1; i < c.size(); ++i)
        r.push_back(c[i - 1] != 0 ? c[i] / c[i - 1] - 1 : 0.0);
    return r;
}

double mean(const std::vector<double>& v)
{
    if (v.empty())
        return 0;
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

std::optional<double> covariance(const std::vector<double>& a, const std::vector<double>& b)
{
    // Pairs values from the front and ignores the tail of a longer series.
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 2)
        return std::nullopt;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += (a[i] - ma) * (b[i] - mb);
    return s / double(n - 1);
}

std::optional<double> stdev(const std::vector<double>& v)
{
    const auto var = covariance(v, v);
    if (!var)
        return std::nullopt;
    return std::sqrt(std::max(0.0, *var));
}

std::optional<double> correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto c = covariance(a, b);
    const auto va = covariance(a, a);
    const auto vb = covariance(b, b);
    // A constant series has zero variance, which would make the division below meaningless.
    if (!c || !va || !vb || *va <= 0 || *vb <= 0)
        return std::nullopt;
    // Rounding can push a perfect correlation slightly past 1, hence the clamp.
    return std::clamp(*c / std::sqrt(*va * *vb), -1.0, 1.0);
}

std::optional<double> beta(const std::vector<double>& asset, const std::vector<double>& bench)
{
    const auto c = covariance(asset, bench);
    const auto vb = covariance(bench, bench);
    if (!c || !vb || *vb <= 0)
        return std::nullopt;
    return *c / *vb;
}

std::optional<double> annualisedVol(const std::vector<double>& returns, int basisDays)
{
    const auto sd = stdev(returns);
    if (!sd)
        return std::nullopt;
    // Scales by the square root of time: a daily deviation of 0.01 over 252 days gives about
    // 0.159.
    return *sd * std::sqrt(double(basisDays));
}

std::optional<double> maxDrawdown(const std::vector<double>& closes)
{
    if (closes.empty())
        return std::nullopt;
    double peak = closes.front();
    double worst = 0;
    for (double c : closes) {
        // The peak is updated first, so a new high counts as a fall of 0. For 100, 120, 90, 130
        // the worst is 90 / 120 - 1 = -0.25, and the later high does not erase it.
        peak = std::max(peak, c);
        if (peak > 0)
            worst = std::min(worst, c / peak - 1);
    }
    return worst;
}

// Multiplies growth factors, so 0.10 then -0.10 gives 1.1 * 0.9 - 1 = -0.01, not 0. An empty
// series gives 0.
double compound(const std::vector<double>& returns)
{
    double g = 1;
    for (double r : returns)
        g *= 1 + r;
    return g - 1;
}

// Takes the vector by value because it sorts it; the caller's order stays intact.
std::optional<double> quantile(std::vector<double> v, double p)
{
    if (v.empty() || p < 0 || p > 1)
        return std::nullopt;
    std::sort(v.begin(), v.end());
    // For 1, 2, 3, 4 and p = 0.25 the position is 0.75, so the result lies three quarters of the
    // way from 1 to 2: 1.75. At p = 1 the upper index is held at the last element.
    const double pos = p * double(v.size() - 1);
    const std::size_t lo = std::size_t(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    const double frac = pos - double(lo);
    return v[lo] + (v[hi] - v[lo]) * frac;
}

std::optional<double> historicalVaR(const std::vector<double>& returns, double confidence)
{
    const auto q = quantile(returns, 1 - confidence);
    if (!q)
        return std::nullopt;
    // The sign flips so that a loss is positive; if even the low quantile is a gain, the result is
    // negative.
    return -*q;
}

std::optional<double> conditionalVaR(const std::vector<double>& returns, double confidence)
{
    const auto q = quantile(returns, 1 - confidence);
    if (!q)
        return std::nullopt;
    double sum = 0;
    int n = 0;
    for (double r : returns)
        if (r <= *q) {
            sum += r;
            ++n;
        }
    if (n == 0)
        return std::nullopt;
    return -sum / n;
}

double normalQuantile(double p)
{
    // Acklam's rational approximation, relative error below 1.2e-9.
    static const double a[]
        = { -3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
              1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00 };
    static const double b[] = { -5.447609879822406e+01, 1.615858368580409e+02,
        -1.556989798598866e+02, 6.680131188771972e+01, -1.328068155288572e+01 };
    static const double c[]
        = { -7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
              -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00 };
    static const double d[] = { 7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
        3.754408661907416e+00 };
    if (p <= 0)
        return -INFINITY;
    if (p >= 1)
        return INFINITY;
    const double plow = 0.02425;
    // The tails use a separate fit in sqrt(-2 ln p), as the central one holds only between plow
    // and 1 - plow.
    if (p < plow) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // The distribution is symmetric, so the upper tail mirrors the lower one.
    if (p > 1 - plow)
        return -normalQuantile(1 - p);
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
        / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

std::optional<double> parametricVaR(const std::vector<double>& returns, double confidence)
{
    const auto sd = stdev(returns);
    if (!sd)
        return std::nullopt;
    // With mean 0.001, deviation 0.01 and confidence 0.95, z is about -1.645 and the result about
    // 0.0155.
    return -(mean(returns) + normalQuantile(1 - confidence) * *sd);
}

std::vector<std::optional<double>> sma(const std::vector<double>& v, int period)
{
    std::vector<std::optional<double>> out(v.size());
    if (period <= 0)
        return out;
    double sum = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        sum += v[i];
        // Dropping the value that left the window keeps the sum at the last period values without
        // adding them up again. Period 3 over 1, 2, 3, 4 gives two empty points, then 2 and 3.
        if (i >= std::size_t(period))
            sum -= v[i - std::size_t(period)];
        if (i + 1 >= std::size_t(period))
            out[i] = sum / period;
    }
    return out;
}

std::vector<std::optional<double>> ema(const std::vector<double>& v, int period)
{
    std::vector<std::optional<double>> out(v.size());
    if (period <= 0 || v.size() < std::size_t(period))
        return out;
    // Period 3 gives alpha 0.5: for 1, 2, 3, 4 the seed is 2 at index 2, and the next point is 0.5
    // * 4 + 0.5 * 2 = 3.
    const double alpha = 2.0 / (period + 1);
    double e = 0;
    for (int i = 0; i < period; ++i)
        e += v[std::size_t(i)];
    e /= period;
    out[std::size_t(period - 1)] = e;
    for (std::size_t i = std::size_t(period); i < v.size(); ++i) {
        e = alpha * v[i] + (1 - alpha) * e;
        out[i] = e;
    }
    return out;
}

std::vector<std::optional<double>> rsi(const std::vector<double>& v, int period)
{
    std::vector<std::optional<double>> out(v.size());
    // A period needs that many changes and so one more value; the first result sits at index
    // period.
    if (period <= 0 || v.size() <= std::size_t(period))
        return out;
    double gain = 0, loss = 0;
    for (std::size_t i = 1; i <= std::size_t(period); ++i) {
        const double d = v[i] - v[i - 1];
        (d > 0 ? gain : loss) += std::abs(d);
    }
    gain /= period;
    loss /= period;
    // With no losses the ratio cannot be formed: a flat stretch reads 50 and pure gains read 100.
    // An average gain of 2 against a loss of 1 gives 100 - 100 / 3 = 66.7.
    auto value = [](double g, double l) {
        return l == 0 ? (g == 0 ? 50.0 : 100.0) : 100 - 100 / (1 + g / l);
    };
    out[std::size_t(period)] = value(gain, loss);
    for (std::size_t i = std::size_t(period) + 1; i < v.size(); ++i) {
        const double d = v[i] - v[i - 1];
        // The old average keeps a weight of (period - 1) / period, so with period 14 a new change
        // counts for 1/14.
        gain = (gain * (period - 1) + std::max(d, 0.0)) / period;
        loss = (loss * (period - 1) + std::max(-d, 0.0)) / period;
        out[i] = value(gain, loss);
    }
    return out;
}

std::vector<MacdPoint> macd(const std::vector<double>& v, int fast, int slow, int signal)
{
    std::vector<MacdPoint> out(v.size());
    const auto f = ema(v, fast);
    const auto s = ema(v, slow);
    // ema() takes plain numbers, so the defined MACD values are packed here without the leading
    // gap, and first remembers where they began.
    std::vector<double> line;
    std::size_t first = v.size();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (f[i] && s[i]) {
            out[i].macd = *f[i] - *s[i];
            if (first == v.size())
                first = i;
            line.push_back(*out[i].macd);
        }
    }
    const auto sig = ema(line, signal);
    for (std::size_t j = 0; j < line.size(); ++j) {
        if (!sig[j])
            continue;
        // Adding first maps the packed index back to the input. With periods 12, 26 and 9 the MACD
        // starts at index 25 and the signal at 25 + 8 = 33.
        out[first + j].signal = sig[j];
        out[first + j].hist = line[j] - *sig[j];
    }
    return out;
}

} // namespace sandbox::quant
