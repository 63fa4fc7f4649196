/*
 * Keeps one entry per symbol, created at first use, and moves it through reading, editing and
 * saving. watch() reads the set; once it is loaded, setItems() marks edits dirty and pushes the
 * symbol into the entry's debounce, which calls save() when it settles. The answer to a save
 * either marks the set dirty again or sends what was edited meanwhile. resume() restarts whatever
 * failed.
 */
#include "DrawingStore.h"

#include "Debounce.h"

namespace verdanix::core {

// Held through a shared_ptr, so an entry keeps its address when the hash grows; the pointers given
// out by signal() and the references from entry() rely on that.
struct DrawingStore::Entry
{
    enum class State { Idle, Loading, Loaded, Failed };
    State state = State::Idle;
    QList<Drawing> items;
    DrawingSignal signal;
    std::unique_ptr<Debounce> debounce;
    bool inFlight = false;
    /// Edited since the save on its way was sent.
    bool dirty = false;
};

DrawingStore::DrawingStore(Load load, Save save, QObject* parent)
    : QObject(parent)
    , m_load(load ? std::move(load) : Load(fetchDrawings))
    , m_save(save ? std::move(save) : Save(saveDrawings))
{ }

DrawingStore::~DrawingStore() = default;

DrawingStore::Entry& DrawingStore::entry(const QString& symbol)
{
    std::shared_ptr<Entry>& e = m_entries[symbol];
    if (!e) {
        e = std::make_shared<Entry>();
        // One debounce per symbol, so edits of one symbol do not put off the save of another.
        e->debounce = std::make_unique<Debounce>(SAVE_DEBOUNCE_MS);
        connect(e->debounce.get(), &Debounce::settled, this, &DrawingStore::save);
    }
    return *e;
}

void DrawingStore::watch(const QString& symbol)
{
    if (symbol.isEmpty())
        return;
    Entry& e = entry(symbol);
    if (e.state == Entry::State::Loading || e.state == Entry::State::Loaded)
        return;
    // Set before the call, so that a second watch() starts no second read and a load that answers
    // at once has its final state kept.
    e.state = Entry::State::Loading;
    m_load(this, symbol, [this, symbol](Result<QList<Drawing>> answer) {
        Entry& e = entry(symbol);
        if (!answer) {
            e.state = Entry::State::Failed;
            emit loadFailed(symbol, answer.error().message);
            return;
        }
        // Told even when the set is empty: the charts take edits from now on.
        e.state = Entry::State::Loaded;
        // No edit is lost here, because setItems() refuses edits until the state is Loaded.
        e.items = std::move(*answer);
        emit e.signal.changed();
    });
}

bool DrawingStore::loaded(const QString& symbol) const
{
    const auto it = m_entries.constFind(symbol);
    return it != m_entries.cend() && (*it)->state == Entry::State::Loaded;
}

QList<Drawing> DrawingStore::items(const QString& symbol) const
{
    const auto it = m_entries.constFind(symbol);
    return it == m_entries.cend() ? QList<Drawing>() : (*it)->items;
}

void DrawingStore::setItems(const QString& symbol, const QList<Drawing>& items)
{
    Entry& e = entry(symbol);
    // An equal set is dropped, so a chart that hands back what it was just told causes neither a
    // save nor another round of signals.
    if (e.state != Entry::State::Loaded || e.items == items)
        return;
    e.items = items;
    e.dirty = true;
    e.debounce->push(symbol);
    emit e.signal.changed();
}

bool DrawingStore::saving(const QString& symbol) const
{
    const auto it = m_entries.constFind(symbol);
    // A failed save waiting for a retry is neither pending nor in flight, so this is false
    // although the set is still dirty.
    return it != m_entries.cend() && ((*it)->debounce->pending() || (*it)->inFlight);
}

DrawingSignal* DrawingStore::signal(const QString& symbol) { return &entry(symbol).signal; }

void DrawingStore::resume()
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        Entry& e = *it.value();
        // An entry with a running debounce or a save on its way is passed over below, since either
        // leads to a save by itself.
        if (e.state == Entry::State::Failed)
            watch(it.key());
        else if (e.dirty && !e.inFlight && !e.debounce->pending())
            save(it.key());
    }
}

void DrawingStore::save(const QString& symbol)
{
    Entry& e = entry(symbol);
    // One save per symbol at a time: the newer set goes once the one on its way has answered.
    if (e.inFlight || !e.dirty)
        return;
    e.inFlight = true;
    // Cleared before sending, so that an edit made during the save sets it again and is told apart
    // from the set already sent.
    e.dirty = false;
    m_save(this, symbol, e.items, [this, symbol](Result<void> answer) {
        Entry& e = entry(symbol);
        e.inFlight = false;
        if (!answer) {
            // Kept as edited; the next edit or resume() sends the whole set again.
            e.dirty = true;
            emit saveFailed(symbol, answer.error().message);
            return;
        }
        // If the debounce settled during the save, save() returned early and the newer set must go
        // now. If it is still pending, it will call save() itself.
        if (e.dirty && !e.debounce->pending())
            save(symbol);
    });
}

} // namespace verdanix::core
