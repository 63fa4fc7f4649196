// A stored layout (the JSON document kept per user) restored into the dock model. A layout that
// restores must satisfy the model's invariants and write itself out again unchanged after one
// round trip.

#include "dock/LayoutError.h"
#include "dock/LayoutSerializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>
#include <cstdlib>

using namespace verdanix::dock;

namespace {

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "restored layout broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

void check(const LayoutModel& model)
{
    const QString sanity = model.checkSanity();
    if (!sanity.isEmpty())
        broken("model invariant:", sanity);
    if (model.panelIds().size() > MAX_PANELS)
        broken("more panels than a layout may hold");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QJsonValue stored = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());

    QJsonObject first;
    try {
        const LayoutModel model = parseLayout(stored);
        check(model);
        first = serializeLayout(model);
    } catch (const LayoutError& e) {
        if (e.message().isEmpty())
            broken("a refusal without a message");
        return 0;
    }
    // What the terminal wrote, it reads back, and writes out the same again.
    try {
        const LayoutModel again = parseLayout(first);
        check(again);
        const QJsonObject second = serializeLayout(again);
        if (second != first)
            broken("the round trip changed the layout:",
                QString::fromUtf8(QJsonDocument(first).toJson(QJsonDocument::Compact))
                    + QStringLiteral(" -> ")
                    + QString::fromUtf8(QJsonDocument(second).toJson(QJsonDocument::Compact)));
    } catch (const LayoutError& e) {
        broken("its own output refused:", e.message());
    }
    return 0;
}
