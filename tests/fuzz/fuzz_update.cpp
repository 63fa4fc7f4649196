// The update manifest and the minisign key and signature parser.
//
// The last byte picks the part (FuzzedDataProvider takes integers from the end): a manifest body
// evaluated as a check evaluates it; a public key, a signature and the signed data as raw texts; or
// a signature this harness makes with a fixed key over fuzzed data and comments, which must verify,
// and must stop verifying when one byte of the data changes.

#include "update/manifest.h"
#include "update/minisign.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>

using namespace verdanix;

namespace {

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "update check broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// A refusal only has to carry a message. An accepted manifest is held against several running
// versions, and then its own version text is checked against the parsed one.
void manifest(const QByteArray& body)
{
    const core::Result<host::Release> release = host::parseManifest(body);
    if (!release) {
        if (release.error().message.isEmpty())
            broken("a refused manifest without a reason");
        return;
    }
    // In semantic versioning 0.0.0-rc.1 sorts below 0.0.0, so almost any release is newer than it,
    // while 99.0.0 is newer than almost any release. Both answers of the comparison are thus
    // reached.
    for (const QString& current :
        { QStringLiteral("0.1.3"), QStringLiteral("0.0.0-rc.1"), QStringLiteral("99.0.0") }) {
        const auto offer
            = host::evaluateRelease(*release, current, host::platformKeys(host::currentPlatform()));
        // The outer test asks whether the evaluation succeeded, the inner one whether it made an
        // offer. A failed evaluation and a missing offer are both legal outcomes.
        if (offer && *offer) {
            const std::optional<host::SemVer> here = host::parseSemVer(current);
            // An equal version counts as a fault too: a release 0.1.3 offered to a running 0.1.3
            // compares as 0 and aborts.
            if (!here || host::compareSemVer(release->semver, *here) <= 0)
                broken("an update offered that is not newer:", release->version);
            if ((*offer)->version != release->version)
                broken("the offer names another version");
        }
    }
    // The release carries its version as text and in parsed form, and the two must agree whether
    // or not an update was offered.
    const std::optional<host::SemVer> again = host::parseSemVer(release->version);
    if (!again || host::compareSemVer(*again, release->semver) != 0)
        broken("the release's version does not read back:", release->version);
    (void)host::expandEndpoint(release->single.url, release->version, host::currentPlatform());
}

// The second line must already be base64. This function ends it with a newline, but any further
// lines in rest have to bring their own.
QByteArray minisignFile(
    const QByteArray& untrusted, const QByteArray& second, const QByteArray& rest = {})
{
    return QByteArray("untrusted comment: ") + untrusted + '\n' + second + '\n' + rest;
}

QString base64(const QByteArray& text) { return QString::fromLatin1(text.toBase64()); }

// A line break inside a comment would push the following lines out of place. This has to happen
// before signing, since the signature must cover the very text that is written to the file.
QByteArray oneLine(QByteArray text)
{
    text.replace('\n', ' ');
    text.replace('\r', ' ');
    return text;
}

// The buffer may start uninitialized because a detached signature fills all crypto_sign_BYTES of
// it. The null pointer skips the length output, which is constant.
QByteArray sign(const QByteArray& message, const unsigned char* secret)
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
        secret);
    return signature;
}

// The order in which values are taken from the input is part of the corpus format: reordering the
// calls gives every saved input another meaning.
void signedByUs(FuzzedDataProvider& in)
{
    static unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    static unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // Runs once per process. The fixed seed gives the same key pair each time, so a failing input
    // can be replayed; sodium_init() returns 1 when the library is already set up, hence the test
    // for >= 0.
    static const bool ready = [] {
        unsigned char seed[crypto_sign_SEEDBYTES] = { 7 };
        return sodium_init() >= 0 && crypto_sign_seed_keypair(pk, sk, seed) == 0;
    }();
    if (!ready)
        broken("no key");

    const bool prehashed = in.ConsumeBool();
    // A short input yields fewer than 8 bytes, so the id is padded: three bytes are followed by
    // five NULs.
    const QByteArray keyId
        = QByteArray::fromStdString(in.ConsumeBytesAsString(8)).leftJustified(8, '\0');
    const QByteArray untrusted
        = oneLine(QByteArray::fromStdString(in.ConsumeRandomLengthString(64)));
    const QByteArray trusted
        = oneLine(QByteArray::fromStdString(in.ConsumeRandomLengthString(128)));
    const size_t flip = in.ConsumeIntegral<size_t>();
    const QByteArray data = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

    QByteArray message = data;
    // In this mode the signature covers the 64-byte unkeyed BLAKE2b hash, while the verifier is
    // still given the data itself.
    if (prehashed) {
        message = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), size_t(message.size()),
            reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), nullptr,
            0);
    }
    const QByteArray signature = sign(message, sk);
    // The second signature covers the raw bytes of the first one followed by the trusted comment
    // without its prefix, which ties the comment to this signature.
    const QByteArray global = sign(signature + trusted, sk);
    // Two tag bytes, 8 of id and 32 of key make 42 bytes. The key's tag stays Ed in both modes;
    // only the signature's tag changes.
    const QByteArray key
        = QByteArray("Ed") + keyId + QByteArray(reinterpret_cast<const char*>(pk), sizeof pk);
    // Base64 is applied twice: to the key line, and then to the whole file text.
    const QString keyFile = base64(minisignFile(untrusted, key.toBase64()));
    const QString signatureFile = base64(minisignFile(untrusted,
        QByteArray(prehashed ? "ED" : "Ed").append(keyId).append(signature).toBase64(),
        "trusted comment: " + trusted + '\n' + global.toBase64() + '\n'));

    const core::Result<void> good = host::verifyMinisign(data, keyFile, signatureFile);
    if (!good)
        broken("a sound signature refused:", good.error().message);
    if (!data.isEmpty()) {
        QByteArray changed = data;
        // The mask is between 1 and 255, never 0, so the byte really changes. With flip 300 and 7
        // bytes of data, byte 6 is XORed with 46. Empty data is left out above, as it has no byte
        // to change and the remainder would divide by zero.
        changed[qsizetype(flip % size_t(data.size()))] ^= char(1 + flip % 255);
        if (host::verifyMinisign(changed, keyFile, signatureFile))
            broken("changed data verified");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // An empty input yields the lower bound 0, so it is run as an empty manifest.
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        manifest(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString()));
        break;
    case 1: {
        const QString key = QString::fromStdString(in.ConsumeRandomLengthString(512));
        const QString signature = QString::fromStdString(in.ConsumeRandomLengthString(1024));
        const QByteArray signedData = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());
        // Either verdict is acceptable for free texts; only a refusal without a message is a
        // fault.
        const core::Result<void> result = host::verifyMinisign(signedData, key, signature);
        if (!result && result.error().message.isEmpty())
            broken("a refused signature without a reason");
        break;
    }
    default:
        signedByUs(in);
        break;
    }
    return 0;
}
