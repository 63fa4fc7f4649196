#pragma once

#include <optional>
#include <vector>

/// Pure statistics of the analytics service. Inputs are plain series, outputs plain numbers;
/// nothing here knows about symbols, bars or JSON. A figure that cannot be computed (too few
/// points, zero variance) is std::nullopt, never NaN.
namespace sandbox::quant {

/// Simple returns c[i]/c[i-1] - 1; one shorter than the input.
std::vector<double> simpleReturns(const std::vector<double>& closes);
double mean(const std::vector<double>& v);
/// Sample standard deviation (n - 1); nullopt for fewer than two points.
std::optional<double> stdev(const std::vector<double>& v);
/// Sample covariance of two equally long series; nullopt for fewer than two points.
std::optional<double> covariance(const std::vector<double>& a, const std::vector<double>& b);
std::optional<double> correlation(const std::vector<double>& a, const std::vector<double>& b);
/// Beta of @p asset to @p bench: cov / var(bench).
std::optional<double> beta(const std::vector<double>& asset, const std::vector<double>& bench);
/// Annualised volatility of a return series: stdev * sqrt(basisDays).
std::optional<double> annualisedVol(const std::vector<double>& returns, int basisDays);
/// Largest peak-to-trough fall as a negative fraction (-0.25 = 25 % below the peak); 0 when the
/// series never falls, nullopt when empty.
std::optional<double> maxDrawdown(const std::vector<double>& closes);
/// Compounded return of a return series.
double compound(const std::vector<double>& returns);

/// Quantile with linear interpolation between order statistics (p in [0, 1]).
std::optional<double> quantile(std::vector<double> values, double p);
/// One-period historical value at risk at @p confidence, as a positive loss fraction.
std::optional<double> historicalVaR(const std::vector<double>& returns, double confidence);
/// Mean loss of the returns at or below the VaR quantile, as a positive loss fraction.
std::optional<double> conditionalVaR(const std::vector<double>& returns, double confidence);
/// Normal-model value at risk: -(mean + z * sd), z the lower quantile of @p confidence.
std::optional<double> parametricVaR(const std::vector<double>& returns, double confidence);
/// Inverse of the standard normal distribution function.
double normalQuantile(double p);

/// Moving averages and oscillators. Each output has the input's length; points that the
/// study cannot yet compute are nullopt.
std::vector<std::optional<double>> sma(const std::vector<double>& v, int period);
/// Exponential average seeded with the simple average of the first @p period values.
std::vector<std::optional<double>> ema(const std::vector<double>& v, int period);
/// Wilder's relative strength index.
std::vector<std::optional<double>> rsi(const std::vector<double>& v, int period);

struct MacdPoint
{
    std::optional<double> macd, signal, hist;
};
/// MACD line (fast EMA - slow EMA), its signal EMA and the histogram.
std::vector<MacdPoint> macd(const std::vector<double>& v, int fast, int slow, int signal);

} // namespace sandbox::quant
