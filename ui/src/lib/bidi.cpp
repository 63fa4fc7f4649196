#include "bidi.h"

namespace verdanix::core {

namespace {
constexpr char16_t FSI = 0x2068;
constexpr char16_t PDI = 0x2069;

bool needsIsolation(const QString& text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}
} // namespace

QString isolated(const QString& text)
{
    if (!needsIsolation(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out += QChar(FSI);
    // Our closing PDI must match our FSI: an isolate the text opens is closed before it, and a
    // PDI of the text that closes nothing of its own is dropped (it would close ours early).
    // Embeddings and overrides need nothing: a PDI ends every one opened inside its isolate.
    int open = 0;
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI) {
            ++open;
        } else if (d == QChar::DirPDI) {
            if (open == 0)
                continue;
            --open;
        }
        out += c;
    }
    while (open-- > 0)
        out += QChar(PDI);
    out += QChar(PDI);
    return out;
}

} // namespace verdanix::core
