#pragma once

#include "drawings.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace verdanix::core {

class Debounce;

/// Change notification of one symbol's drawings: the set, or whether it has been read.
class DrawingSignal final : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

/// The signed-in user's chart drawings, one set per symbol, shared by every chart of the session
/// so all charts of a symbol, in any panel or window, show the same set and follow each edit.
/// A symbol's set is read from the data service the first time a chart asks for it; an edit is
/// saved SAVE_DEBOUNCE_MS after the last one, one save per symbol at a time, so a slow answer can
/// never store an older set over a newer one. A failed save keeps the set as edited (the next
/// edit, or resume(), tries again) and reports saveFailed. GUI thread only.
class DrawingStore final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SAVE_DEBOUNCE_MS = 500;

    using Load = std::function<void(QObject*, const QString&, Callback<QList<Drawing>>)>;
    using Save
        = std::function<void(QObject*, const QString&, const QList<Drawing>&, Callback<void>)>;

    /// Reads and saves through the data service unless given other functions (tests).
    explicit DrawingStore(Load load = {}, Save save = {}, QObject* parent = nullptr);
    ~DrawingStore() override;

    /// Starts reading `symbol`'s set unless it is read or on its way; after a failed read, reads
    /// again.
    void watch(const QString& symbol);
    /// Whether `symbol`'s set has been read: edits are taken only then, so a set that could not
    /// be read is never saved over.
    bool loaded(const QString& symbol) const;
    QList<Drawing> items(const QString& symbol) const;
    /// An edit: replaces the set, tells every chart of the symbol and saves it soon.
    void setItems(const QString& symbol, const QList<Drawing>& items);
    /// Whether a save of `symbol` is waiting or on its way.
    bool saving(const QString& symbol) const;
    /// Changes of one symbol only.
    DrawingSignal* signal(const QString& symbol);
    /// After an outage: reads again the sets that could not be read and saves the sets whose
    /// save failed.
    void resume();

signals:
    void saveFailed(const QString& symbol, const QString& message);
    void loadFailed(const QString& symbol, const QString& message);

private:
    struct Entry;
    Entry& entry(const QString& symbol);
    void save(const QString& symbol);

    Load m_load;
    Save m_save;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
};

} // namespace verdanix::core
