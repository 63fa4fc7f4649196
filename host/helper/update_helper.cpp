// The fixed helper that installs an update where the bundle belongs to the administrator. It is
// run through pkexec with two files: the downloaded archive and the Base64 text of its signature
// file, as the update manifest carries it. Everything that
// decides what is installed where is fixed here, not taken from the caller: the public key is
// compiled in, the bundle is the one this helper belongs to, and the signature is checked again
// before anything changes.
#include "update/bundle.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int failWith(const QString& message)
{
    std::fprintf(stderr, "verdanix-update-helper: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return failWith(QStringLiteral("usage: verdanix-update-helper ARCHIVE SIGNATURE"));

    QFile archive(arguments[1]);
    QFile signature(arguments[2]);
    constexpr qint64 maxArchiveBytes = qint64(512) << 20;
    if (!archive.open(QIODevice::ReadOnly) || archive.size() > maxArchiveBytes)
        return failWith(QStringLiteral("cannot read the update archive"));
    if (!signature.open(QIODevice::ReadOnly) || signature.size() > 4096)
        return failWith(QStringLiteral("cannot read the update signature"));

    const auto outcome = verdanix::host::verifyAndInstall(archive.readAll(),
        QString::fromUtf8(signature.readAll()), QStringLiteral(VERDANIX_UPDATE_PUBKEY),
        QCoreApplication::applicationFilePath(), QLatin1String(verdanix::host::UPDATE_HELPER));
    if (!outcome)
        return failWith(outcome.error().message);
    if (*outcome != verdanix::host::InstallOutcome::Installed)
        return failWith(QStringLiteral("the bundle folder refused the change"));
    return 0;
}
