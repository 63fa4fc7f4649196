#pragma once

#include "Instruments.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

namespace sandbox {

class SandboxEvents;

struct NewsItem
{
    QString id;
    QString symbol; ///< "" for market-wide items
    QString headline;
    QString source;
    QString url;
    std::int64_t ts = 0;
    double score = 0;
    QString tone; ///< "pos", "neg" or "neu"
};

/// Lexicon sentiment of a headline in [-1, 1]: (positive - negative) / (positive + negative + 1)
/// over whole words, a negator ("not", "no", "never") flipping the next sentiment word.
double sentimentScore(const QString& text);
/// "pos" above 0.1, "neg" below -0.1, else "neu".
QString toneOf(double score);

/// Headlines, newest first. Seeded with a plausible, seed-determined set over the last three
/// days; the gateway publishes more at run time.
class NewsStore
{
public:
    NewsStore(const Instruments& instruments, std::uint64_t seed, std::int64_t nowMs,
        SandboxEvents* events = nullptr);

    /// Builds a scored item; the id is unique within the store.
    NewsItem make(
        const QString& symbol, const QString& headline, const QString& source, std::int64_t ts);
    /// Adds @p item in time order and announces it.
    void publish(const NewsItem& item);

    /// Newest first, at most @p limit, only items @p visible accepts; @p symbol filters to one
    /// instrument when non-empty.
    QVector<NewsItem> latest(const std::function<bool(const NewsItem&)>& visible,
        const QString& symbol, int limit) const;
    /// Every item about @p symbol (DES news tone).
    QVector<NewsItem> about(const QString& symbol) const;

private:
    QVector<NewsItem> m_items; ///< newest first
    SandboxEvents* m_events;
    std::uint64_t m_next = 1;
};

} // namespace sandbox
