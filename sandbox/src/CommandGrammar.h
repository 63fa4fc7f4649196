#pragma once

#include <QString>
#include <QStringList>

namespace sandbox {

class Instruments;

/// How the gateway understood one command line.
struct ResolvedCommand
{
    bool ok = false;
    QString message;
    QString symbol; ///< canonical symbol, "" if none
    QString function; ///< mnemonic, "" if none
    QString range; ///< trailing range, "" if none
};

/// The function mnemonics the terminal renders.
const QStringList& knownFunctions();

/// Resolves a command line:
///   [SECURITY] [FUNCTION] [RANGE]
/// - RANGE: a trailing token of digits and one of D, W, M, Y ("1Y", "5D").
/// - FUNCTION: the last remaining token. A line of one known function ("PORT") has no security.
/// - SECURITY: the tokens before it, matched case-insensitively as written, joined by "-" (BTC USD
///   → BTC-USD), joined without a separator (EUR USD → EURUSD), or with "-USD" added (BTC →
///   BTC-USD).
/// A lone security ("AAPL") is understood without a function. An unknown security fails; an
/// unknown mnemonic is accepted as it is (the terminal decides what it can show).
ResolvedCommand resolveCommand(const QString& line, const Instruments& instruments);

} // namespace sandbox
