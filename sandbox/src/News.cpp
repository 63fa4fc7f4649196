/*
 * Scores headlines against two fixed word lists and keeps the resulting items in one list, newest
 * first. The constructor fills the list with 90 generated items, and publish inserts later ones at
 * their place in time. Building and storing are separate steps: make assigns the id, score and
 * tone, and publish stores what it is handed without rescoring it. The two queries copy matches in
 * stored order, so they depend on the constructor's sort and on publish keeping that order.
 */
#include "News.h"

#include "Headlines.h"
#include "SandboxEvents.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <random>

namespace sandbox {

namespace {

// Matching is by exact lowercase word without stemming, so each inflected form needs its own
// entry.
const QSet<QString>& positiveWords()
{
    static const QSet<QString> words {
        "beat",
        "beats",
        "climb",
        "climbs",
        "gain",
        "gains",
        "rally",
        "rallies",
        "surge",
        "surges",
        "upgrade",
        "upgrades",
        "upgraded",
        "strong",
        "record",
        "rise",
        "rises",
        "upbeat",
        "growth",
        "boost",
        "boosts",
        "soar",
        "soars",
        "outperform",
        "jump",
        "jumps",
        "robust",
        "expands",
        "approval",
        "wins",
        "profit",
        "optimism",
        "rebound",
        "rebounds",
    };
    return words;
}

const QSet<QString>& negativeWords()
{
    // The entry "sell-off" can match because the splitter in sentimentScore keeps hyphens inside
    // words.
    static const QSet<QString> words {
        "fall",
        "falls",
        "slide",
        "slides",
        "miss",
        "misses",
        "cut",
        "cuts",
        "weak",
        "probe",
        "downgrade",
        "downgrades",
        "downgraded",
        "concern",
        "concerns",
        "slip",
        "slips",
        "plunge",
        "plunges",
        "drop",
        "drops",
        "loss",
        "losses",
        "lawsuit",
        "recall",
        "weakens",
        "fears",
        "fear",
        "tumble",
        "tumbles",
        "slump",
        "slumps",
        "warning",
        "sell-off",
        "outage",
    };
    return words;
}

const char* SOURCES[] = { "Reuters", "Bloomberg", "MarketWatch", "Financial Times", "CoinDesk",
    "Nikkei", "Barron's" };

} // namespace

double sentimentScore(const QString& text)
{
    // Anything but a to z and the hyphen separates words, which is why the text is lowercased
    // first.
    static const QRegularExpression split(QStringLiteral("[^a-z-]+"));
    const QStringList words = text.toLower().split(split, Qt::SkipEmptyParts);
    int pos = 0, neg = 0;
    bool negate = false;
    for (const QString& w : words) {
        // The negation survives neutral words until a sentiment word uses it up: "no strong
        // growth" scores -1 for "strong" and +1 for "growth", 0 in total.
        if (w == QLatin1String("not") || w == QLatin1String("no") || w == QLatin1String("never")) {
            negate = true;
            continue;
        }
        int s = positiveWords().contains(w) ? 1 : negativeWords().contains(w) ? -1 : 0;
        if (s == 0)
            continue;
        if (negate)
            s = -s;
        negate = false;
        (s > 0 ? pos : neg)++;
    }
    // The added 1 avoids a division by zero and damps short headlines: one positive word gives
    // 1/2, two give 2/3.
    return double(pos - neg) / double(pos + neg + 1);
}

QString toneOf(double score)
{
    // Both limits are exclusive: five positive words against four negative give 1/10, which is
    // still neutral.
    if (score > 0.1)
        return QStringLiteral("pos");
    if (score < -0.1)
        return QStringLiteral("neg");
    return QStringLiteral("neu");
}

NewsStore::NewsStore(
    const Instruments& instruments, std::uint64_t seed, std::int64_t nowMs, SandboxEvents* events)
    : m_events(events)
{
    std::mt19937_64 rng(seed ^ 0x6e657773ull);
    QVector<const Instrument*> subjects;
    for (const Instrument* i : instruments.all())
        if (i->assetClass == AssetClass::Equity || i->assetClass == AssetClass::Etf
            || i->assetClass == AssetClass::Crypto || i->assetClass == AssetClass::Fx
            || i->assetClass == AssetClass::Future)
            subjects.push_back(i);
    const int count = 90;
    const std::int64_t span = 3LL * 86400 * 1000;
    QVector<NewsItem> items;
    for (int n = 0; n < count; ++n) {
        // The remainder is below the span, so an item is at most just under three days old and
        // never later than nowMs.
        const std::int64_t ts = nowMs - std::int64_t(rng() % std::uint64_t(span));
        const char* source = SOURCES[rng() % std::size(SOURCES)];
        // About one item in four is market-wide and carries an empty symbol.
        if (rng() % 4 == 0) {
            items.push_back(make({}, marketHeadline(rng()), source, ts));
        } else {
            const Instrument* i = subjects[int(rng() % std::uint64_t(subjects.size()))];
            items.push_back(make(i->symbol, headlineAbout(*i, rng()), source, ts));
        }
    }
    // Times were drawn at random, so the ids, handed out in drawing order, do not follow the time
    // order.
    std::sort(items.begin(), items.end(),
        [](const NewsItem& a, const NewsItem& b) { return a.ts > b.ts; });
    m_items = items;
}

NewsItem NewsStore::make(
    const QString& symbol, const QString& headline, const QString& source, std::int64_t ts)
{
    NewsItem item;
    item.id = QStringLiteral("n%1").arg(m_next++);
    item.symbol = symbol;
    item.headline = headline;
    item.source = source;
    item.url = QStringLiteral("https://news.example.com/%1").arg(item.id);
    item.ts = ts;
    item.score = sentimentScore(headline);
    item.tone = toneOf(item.score);
    return item;
}

void NewsStore::publish(const NewsItem& item)
{
    // Inserting before the first item that is not newer puts a later arrival ahead of one with the
    // same time; an item older than all others goes to the end.
    const auto at = std::find_if(
        m_items.begin(), m_items.end(), [&](const NewsItem& n) { return n.ts <= item.ts; });
    m_items.insert(at, item);
    // The signal follows the insertion, so a directly connected receiver already finds the item in
    // the store.
    if (m_events)
        emit m_events->newsPublished(item.id);
}

QVector<NewsItem> NewsStore::latest(
    const std::function<bool(const NewsItem&)>& visible, const QString& symbol, int limit) const
{
    QVector<NewsItem> out;
    for (const NewsItem& n : m_items) {
        // Checked before each item, so a limit of zero or less returns an empty list.
        if (out.size() >= limit)
            break;
        if (!symbol.isEmpty() && n.symbol != symbol)
            continue;
        if (visible(n))
            out.push_back(n);
    }
    return out;
}

QVector<NewsItem> NewsStore::about(const QString& symbol) const
{
    // An empty symbol selects the market-wide items here, whereas in latest it switches the filter
    // off.
    QVector<NewsItem> out;
    for (const NewsItem& n : m_items)
        if (n.symbol == symbol)
            out.push_back(n);
    return out;
}

} // namespace sandbox
