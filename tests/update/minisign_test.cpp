/*
 * Checks signature verification against signatures made by the real minisign command, then against
 * damaged copies of them. The helpers open up the Base64 text, change one line or one bit and pack
 * it again, so a row differs from a good signature in a single respect. The table expects an exact
 * message, which keeps three kinds of failure apart: another key, a failed check, and unreadable
 * data.
 */
#include "update_support.h"

#include "update/minisign.h"

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

/// Rewrites line `line` of a signature file given as Base64, through `edit`.
QString editLine(
    const QString& signature, int line, const std::function<QByteArray(QByteArray)>& edit)
{
    QList<QByteArray> lines = QByteArray::fromBase64(signature.toLatin1()).split('\n');
    lines[line] = edit(lines[line]);
    return QString::fromLatin1(lines.join('\n').toBase64());
}

/// Flips one bit of byte `index` inside the Base64 payload of a line.
std::function<QByteArray(QByteArray)> flipByte(int index)
{
    // index is captured by value because the returned function outlives this call. It must lie
    // within the decoded payload.
    return [index](QByteArray line) {
        QByteArray raw = QByteArray::fromBase64(line);
        raw[index] = char(raw[index] ^ 0x01);
        return raw.toBase64();
    };
}

} // namespace

TEST(Minisign, SignaturesMadeByTheMinisignCommand)
{
    const test::MinisignKey key;
    const test::MinisignKey other;
    ASSERT_TRUE(key.isValid() && other.isValid()) << "the minisign command is needed";
    // 24 characters repeated 1000 times, 24,000 bytes.
    const QByteArray data = QByteArray("verdanix update payload ").repeated(1000);
    QByteArray flipped = data;
    // Byte 100 is the fifth letter of a repetition (100 = 4 * 24 + 4), so "a" becomes "A" and the
    // length stays the same.
    flipped[100] = char(flipped[100] ^ 0x20);
    const QString prehashed = key.sign(data);
    // The second argument asks for the legacy form, which signs the data itself and not a hash of
    // it.
    const QString legacy = key.sign(data, true);
    ASSERT_FALSE(prehashed.isEmpty() || legacy.isEmpty());
    // Same key identifier as ours, signature bytes of another key.
    const QString forged = editLine(other.sign(data), 1, [&](const QByteArray& line) {
        QByteArray raw = QByteArray::fromBase64(line);
        const QByteArray ours = QByteArray::fromBase64(
            QByteArray::fromBase64(key.publicKeyText().toLatin1()).split('\n')[1]);
        // Bytes 0 and 1 are the algorithm tag and bytes 2 to 9 the key identifier, in the public
        // key as well as in the signature. With our identifier copied in, the comparison of
        // identifiers passes and only the cryptographic check can refuse it.
        raw.replace(2, 8, ours.mid(2, 8));
        return raw.toBase64();
    });

    const QString different
        = "The signature was created with a different key than the one provided";
    const QString failed = "The signature verification failed";
    // Stands for data that cannot be read at all. The key "AAAA" is valid Base64 but decodes to
    // just three bytes, and a file cut to its first three lines has lost the global signature.
    const QString encoding = "Invalid encoding in minisign data";
    const struct
    {
        const char* name;
        QByteArray data;
        QString publicKey;
        QString signature;
        QString error; ///< empty: verified
    } rows[] = {
        { "good pre-hashed", data, key.publicKeyText(), prehashed, {} },
        { "good legacy", data, key.publicKeyText(), legacy, {} },
        { "signed with another key", data, key.publicKeyText(), other.sign(data), different },
        { "another key wearing our key identifier", data, key.publicKeyText(), forged, failed },
        { "one flipped byte in the data, pre-hashed", flipped, key.publicKeyText(), prehashed,
            failed },
        { "one flipped byte in the data, legacy", flipped, key.publicKeyText(), legacy, failed },
        { "one flipped byte in the signature", data, key.publicKeyText(),
            editLine(prehashed, 1, flipByte(20)), failed },
        { "one flipped byte in the global signature", data, key.publicKeyText(),
            editLine(prehashed, 3, flipByte(5)), failed },
        { "trusted comment changed", data, key.publicKeyText(),
            editLine(prehashed, 2,
                [](QByteArray) { return QByteArray("trusted comment: verdanix 9.9.9"); }),
            failed },
        { "legacy tag on a pre-hashed signature", data, key.publicKeyText(),
            editLine(prehashed, 1,
                [](QByteArray line) {
                    QByteArray raw = QByteArray::fromBase64(line);
                    // Turns the tag "ED" into "Ed", so the signature over a hash is checked as if
                    // it covered the data itself, and fails.
                    raw[1] = 'd';
                    return raw.toBase64();
                }),
            failed },
        { "malformed Base64 signature", data, key.publicKeyText(), "RW!!not base64", encoding },
        { "malformed Base64 inside the signature file", data, key.publicKeyText(),
            editLine(prehashed, 1, [](QByteArray) { return QByteArray("RURxM**"); }), encoding },
        { "unknown algorithm", data, key.publicKeyText(),
            editLine(prehashed, 1,
                [](QByteArray line) {
                    QByteArray raw = QByteArray::fromBase64(line);
                    // A tag that is neither "Ed" nor "ED" counts as unreadable data, not as a
                    // failed verification.
                    raw[0] = 'X';
                    return raw.toBase64();
                }),
            encoding },
        { "signature file without its global signature", data, key.publicKeyText(),
            QString::fromLatin1(QByteArray::fromBase64(prehashed.toLatin1())
                                    .split('\n')
                                    .mid(0, 3)
                                    .join('\n')
                                    .toBase64()),
            encoding },
        { "malformed public key", data, "AAAA", prehashed, encoding },
        { "empty signature", data, key.publicKeyText(), "", encoding },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const core::Result<void> result
            = host::verifyMinisign(row.data, row.publicKey, row.signature);
        // error() may be read only when there is no value. The streamed text is evaluated only if
        // the expectation fails, and the other branch puts in "verified" when a bad row is
        // accepted.
        if (row.error.isEmpty())
            EXPECT_TRUE(result.has_value()) << result.error().message.toStdString();
        else
            EXPECT_EQ(result ? QString("verified") : result.error().message, row.error);
    }
}
