/*
 * Checks a minisign signature over a block of bytes with libsodium. Key and signature each arrive
 * as the Base64 of a whole minisign file, so decoding has two layers: fileLines unwraps the file,
 * then strictBase64 unwraps the binary lines in it. verifyMinisign matches the key ids, hashes the
 * data if the signature calls for it, and verifies two signatures, the second of which covers the
 * first together with the trusted comment.
 */
#include "minisign.h"

#include <QList>

#include <sodium.h>

namespace verdanix::host {

namespace {

// A decoded line holds the algorithm, the key id, then the payload: 2 + 8 + 32 = 42 bytes for a
// key, 2 + 8 + 64 = 74 for a signature.
constexpr qsizetype ALGORITHM_BYTES = 2;
constexpr qsizetype KEY_ID_BYTES = 8;
// The tags differ only in case: "Ed" signs the data itself, "ED" its BLAKE2b hash.
const char* const LEGACY = "Ed";
const char* const PREHASHED = "ED";
const char* const UNTRUSTED = "untrusted comment: ";
const char* const TRUSTED = "trusted comment: ";

QString invalidEncoding() { return QStringLiteral("Invalid encoding in minisign data"); }

QString verificationFailed() { return QStringLiteral("The signature verification failed"); }

std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    // By default Qt skips invalid characters when decoding; this option makes them an error.
    // Whitespace around the text is still accepted.
    const auto decoded
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

/// The lines of a minisign file given as the Base64 of its text.
std::optional<QList<QByteArray>> fileLines(const QString& base64Text)
{
    const std::optional<QByteArray> text = strictBase64(base64Text.toLatin1());
    if (!text)
        return std::nullopt;
    QList<QByteArray> lines = text->split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // A final newline leaves an empty last piece, which would upset the exact line counts the
    // decoders demand.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct PublicKey
{
    QByteArray keyId;
    QByteArray key;
};

struct Signature
{
    bool prehashed = false;
    QByteArray keyId;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature;
};

std::optional<PublicKey> decodePublicKey(const QString& text)
{
    const auto lines = fileLines(text);
    if (!lines || lines->size() != 2 || !lines->at(0).startsWith(UNTRUSTED))
        return std::nullopt;
    const std::optional<QByteArray> raw = strictBase64(lines->at(1));
    // The size is tested first, so the slices below stay in range. A key carries the "Ed" tag even
    // when its signatures are prehashed.
    if (!raw || raw->size() != ALGORITHM_BYTES + KEY_ID_BYTES + crypto_sign_PUBLICKEYBYTES
        || raw->first(ALGORITHM_BYTES) != LEGACY)
        return std::nullopt;
    return PublicKey { raw->mid(ALGORITHM_BYTES, KEY_ID_BYTES),
        raw->mid(ALGORITHM_BYTES + KEY_ID_BYTES) };
}

std::optional<Signature> decodeSignature(const QString& text)
{
    const auto lines = fileLines(text);
    if (!lines || lines->size() != 4 || !lines->at(0).startsWith(UNTRUSTED)
        || !lines->at(2).startsWith(TRUSTED))
        return std::nullopt;
    const std::optional<QByteArray> raw = strictBase64(lines->at(1));
    const std::optional<QByteArray> global = strictBase64(lines->at(3));
    if (!raw || raw->size() != ALGORITHM_BYTES + KEY_ID_BYTES + crypto_sign_BYTES || !global
        || global->size() != crypto_sign_BYTES)
        return std::nullopt;
    const QByteArray algorithm = raw->first(ALGORITHM_BYTES);
    if (algorithm != LEGACY && algorithm != PREHASHED)
        return std::nullopt;
    Signature signature;
    signature.prehashed = algorithm == PREHASHED;
    signature.keyId = raw->mid(ALGORITHM_BYTES, KEY_ID_BYTES);
    signature.signature = raw->mid(ALGORITHM_BYTES + KEY_ID_BYTES);
    // The prefix is cut off because the global signature covers only the text after it.
    signature.trustedComment = lines->at(2).mid(qstrlen(TRUSTED));
    signature.globalSignature = *global;
    return signature;
}

// libsodium takes no length for the signature or the key, so both must already have their full
// size; the decoders see to that.
bool verifyDetached(const QByteArray& signature, const QByteArray& message, const QByteArray& key)
{
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
               reinterpret_cast<const unsigned char*>(key.constData()))
        == 0;
}

} // namespace

core::Result<void> verifyMinisign(
    const QByteArray& data, const QString& publicKey, const QString& signatureText)
{
    // Returns 1 when the library is already running, so repeated calls pass; only a negative value
    // is a failure.
    if (sodium_init() < 0)
        return core::fail(QStringLiteral("the signature library could not start"));
    const std::optional<PublicKey> key = decodePublicKey(publicKey);
    const std::optional<Signature> signature = decodeSignature(signatureText);
    if (!key || !signature)
        return core::fail(invalidEncoding());
    // The id proves nothing by itself; it gives a clearer message than a failed verification
    // would.
    if (signature->keyId != key->keyId)
        return core::fail(
            QStringLiteral("The signature was created with a different key than the one provided"));

    QByteArray message = data;
    if (signature->prehashed) {
        // The hash is 64 bytes long and unkeyed, and replaces the data as the signed message.
        message = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), size_t(message.size()),
            reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), nullptr,
            0);
    }
    if (!verifyDetached(signature->signature, message, key->key))
        return core::fail(verificationFailed());
    // The message is the 64 signature bytes followed by the comment, so a changed comment fails
    // here even when the data verifies.
    if (!verifyDetached(
            signature->globalSignature, signature->signature + signature->trustedComment, key->key))
        return core::fail(verificationFailed());
    return {};
}

} // namespace verdanix::host
