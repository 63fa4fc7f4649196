/*
 * Turns one typed command line into a symbol, a function and a range by peeling parts off its end.
 * resolveCommand strips the range first, then tries what is left as a bare function, as a
 * security, and last as a security followed by a function. findSecurity does the lookups, and a
 * failure comes back as ok false with a message rather than as an exception.
 */
#include "CommandGrammar.h"

#include "Instruments.h"

#include <QRegularExpression>

namespace sandbox {

const QStringList& knownFunctions()
{
    static const QStringList functions { "ADMN", "ALRT", "GP", "DES", "STAT", "N", "W", "PORT",
        "YC", "OMON", "FA", "EQS", "CORR", "SECF", "ECO", "EVTS", "CMDTY", "COMP", "RISK" };
    return functions;
}

namespace {
// Both patterns see tokens that are already upper-cased, so they list capitals only: "1y" arrives
// as "1Y".
const QRegularExpression RANGE { QStringLiteral("^[0-9]{1,3}[DWMY]$") };
const QRegularExpression MNEMONIC { QStringLiteral("^[A-Z]{1,8}$") };

const Instrument* findSecurity(const QStringList& tokens, const Instruments& instruments)
{
    if (tokens.isEmpty())
        return nullptr;
    // The first hit wins: "EUR USD" is tried as EUR-USD, then as EURUSD.
    QStringList candidates { tokens.join(QLatin1Char('-')), tokens.join(QString()) };
    if (tokens.size() == 1)
        candidates << tokens.first() + QStringLiteral("-USD");
    for (const QString& candidate : candidates) {
        if (const Instrument* inst = instruments.find(candidate))
            return inst;
    }
    return nullptr;
}

QString describe(const ResolvedCommand& c)
{
    QStringList parts;
    for (const QString& part : { c.symbol, c.function, c.range }) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char(' '));
}
} // namespace

ResolvedCommand resolveCommand(const QString& line, const Instruments& instruments)
{
    ResolvedCommand out;
    QStringList tokens
        = line.toUpper().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (tokens.isEmpty()) {
        out.message = QStringLiteral("empty command");
        return out;
    }
    // A line of just "1Y" keeps its token and is looked up as a security.
    if (tokens.size() > 1 && RANGE.match(tokens.last()).hasMatch())
        out.range = tokens.takeLast();

    // Function names win here, so a security spelled W is reached only with a function after it,
    // as in "W GP".
    if (tokens.size() == 1 && knownFunctions().contains(tokens.first())) {
        out.ok = true;
        out.function = tokens.first();
        out.message = describe(out);
        return out;
    }
    // Must come before the last token is taken as a function: "BTC USD" would otherwise become
    // BTC-USD with the function USD.
    if (const Instrument* lone = findSecurity(tokens, instruments)) {
        // The whole line names a security: no function given.
        out.ok = true;
        out.symbol = lone->symbol;
        out.message = describe(out) + QStringLiteral(" — add a function, e.g. ") + lone->symbol
            + QStringLiteral(" GP");
        return out;
    }
    if (tokens.size() < 2 || !MNEMONIC.match(tokens.last()).hasMatch()) {
        out.message = QStringLiteral("unknown security %1").arg(tokens.join(QLatin1Char(' ')));
        return out;
    }
    const QString function = tokens.takeLast();
    const Instrument* inst = findSecurity(tokens, instruments);
    if (!inst) {
        out.message = QStringLiteral("unknown security %1").arg(tokens.join(QLatin1Char(' ')));
        return out;
    }
    out.ok = true;
    out.symbol = inst->symbol;
    out.function = function;
    out.message = describe(out);
    return out;
}

} // namespace sandbox
