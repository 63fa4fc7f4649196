/*
 * Finds, downloads and installs a newer build of the running app. check() sends one request at a
 * time through tryEndpoint(), which calls itself again for the next endpoint until one gives a
 * final answer; the position and last error travel in a shared CheckRun. downloadAndInstall()
 * gathers the archive in memory under a size cap, then hands it to install(), where a worker
 * verifies it and swaps the bundle, turning to the administrator helper when the plain swap was
 * not made. Callers pass a context object, and once it is destroyed their callbacks are no longer
 * called.
 */
#include "updater.h"

#include "update/manifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <QtDebug>

namespace verdanix::host {

namespace {

// Runs `work` on the global thread pool and passes its result to `done` on the thread of
// `context`. The watcher is a child of `context`, so destroying that object drops `done`, but work
// already running goes on to its end. `work` must therefore own copies of what it uses.
template <typename T, typename Work, typename Done>
void runOnWorker(QObject* context, Work work, Done done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    // Connected before setFuture(), so a task that finishes at once cannot signal before anyone
    // listens.
    QObject::connect(
        watcher, &QFutureWatcher<T>::finished, context, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            done(watcher->result());
        });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Empty when no HTTP response arrived at all, such as after a failed name lookup or a refused
// connection. Callers rely on this to tell a network failure from a server that answered with an
// error status.
std::optional<int> httpStatus(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

/// Stops a download that is no longer wanted. Aborting from inside one of the reply's own
/// signals makes it report a second failure, hence the next turn of the event loop.
void stop(QNetworkReply* reply)
{
    // The reply is also the context of the queued call, so the call is dropped if the reply is
    // deleted first. It may also have ended by itself in the meantime, hence the isRunning() test.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (reply->isRunning())
                reply->abort();
        },
        Qt::QueuedConnection);
}

/// A manifest that does not parse sends the check on to the next endpoint; anything else ends it.
struct CheckOutcome
{
    // When this is set, `result` holds just its default value and must not be read.
    std::optional<QString> parseError;
    core::Result<std::optional<core::UpdateInfo>> result;
};

QString privilegedFailure() { return QStringLiteral("Failed to move the new app into place"); }

/// Installs through the fixed helper with administrator rights. Runs on a worker thread.
core::Result<void> installPrivileged(const QByteArray& archive, const QString& signature,
    const QString& bundle, const Updater::PrivilegedRunner& runner)
{
    // Private to this user; the helper verifies the signature again before it changes anything.
    QTemporaryDir staging(
        QDir(QDir::tempPath()).filePath(QStringLiteral("verdanix-update-XXXXXX")));
    if (!staging.isValid())
        return core::fail(
            QStringLiteral("Failed to create the update folder: %1").arg(staging.errorString()));
    QFile archiveFile(staging.filePath(QStringLiteral("update.tar.gz")));
    QFile signatureFile(staging.filePath(QStringLiteral("update.tar.gz.sig")));
    // A short write counts as a failure, and flush() pushes buffered bytes out here, so a full
    // disk is noticed before the helper is started on a truncated file.
    if (!archiveFile.open(QIODevice::WriteOnly) || archiveFile.write(archive) != archive.size()
        || !archiveFile.flush() || !signatureFile.open(QIODevice::WriteOnly)
        || signatureFile.write(signature.toUtf8()) < 0 || !signatureFile.flush())
        return core::fail(
            QStringLiteral("Failed to stage the update: %1").arg(archiveFile.errorString()));
    archiveFile.close();
    signatureFile.close();
    const QStringList command
        = Updater::privilegedCommand(bundle, archiveFile.fileName(), signatureFile.fileName());
    // Blocks until the helper ends. `staging` has to outlive this call, because its destructor
    // removes the folder with both files.
    const int status = runner(command);
    // The exit status goes to the log; the caller gets one fixed text whatever the status was.
    if (status != 0) {
        qWarning().noquote() << "update: the administrator install ended with status" << status;
        return core::fail(privilegedFailure());
    }
    return {};
}

} // namespace

// State of one check, shared by the callbacks of its successive requests. It lives as long as a
// pending callback holds it.
struct Updater::CheckRun
{
    QPointer<QObject> context;
    std::function<void(core::Result<std::optional<core::UpdateInfo>>)> done;
    // Index of the endpoint to ask next. It moves on as the request is built, so an endpoint that
    // failed is not asked twice in one check.
    qsizetype next = 0;
    // Set by network and parse failures and reported when the list runs out. An unsuccessful HTTP
    // status is logged and leaves it as it was.
    std::optional<QString> lastError;
};

// The default runner blocks its thread until the program exits. QProcess::execute() answers a
// negative number when the program cannot be started or crashes, which installPrivileged() treats
// like any other non-zero status.
Updater::Updater(UpdaterSettings settings, QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_currentVersion(std::move(currentVersion))
    , m_executable(QCoreApplication::applicationFilePath())
    , m_privileged(
          [](const QStringList& argv) { return QProcess::execute(argv.first(), argv.mid(1)); })
    , m_network(new QNetworkAccessManager(this))
{ }

// Each path is its own list element, so a bundle folder with a space in its name still arrives as
// a single argument.
QStringList Updater::privilegedCommand(
    const QString& bundle, const QString& archivePath, const QString& signaturePath)
{
    return { QStringLiteral("/usr/bin/pkexec"), QDir(bundle).filePath(QLatin1String(UPDATE_HELPER)),
        archivePath, signaturePath };
}

QNetworkRequest Updater::request(const QString& url, const char* accept) const
{
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Accept", accept);
    request.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("verdanix-updater/%1").arg(m_currentVersion));
    // Zero switches Qt's transfer timeout off, so a long download on a slow line is not cut short
    // by the clock.
    request.setTransferTimeout(0);
    return request;
}

void Updater::check(
    QObject* context, std::function<void(core::Result<std::optional<core::UpdateInfo>>)> done)
{
    // The empty answer is posted through the event loop, so here too `done` runs after check() has
    // returned, as it does when a request is sent.
    if (m_settings.endpoints.isEmpty()) {
        // The feature is off: nothing is sent and nothing is said.
        QTimer::singleShot(
            0, context, [done = std::move(done)] { done(std::optional<core::UpdateInfo>()); });
        return;
    }
    auto run = std::make_shared<CheckRun>();
    run->context = context;
    run->done = std::move(done);
    tryEndpoint(run);
}

void Updater::tryEndpoint(std::shared_ptr<CheckRun> run)
{
    // Nobody is left to hear the answer, so the walk stops before another request goes out.
    if (!run->context)
        return;
    // With two endpoints `next` goes 0, 1, 2; at 2 the list is used up and the check fails with
    // the last recorded error, or the general text if there is none.
    if (run->next >= m_settings.endpoints.size()) {
        run->done(core::fail(run->lastError.value_or(
            QStringLiteral("Could not fetch a valid release JSON from the remote"))));
        return;
    }
    const PlatformName platform = currentPlatform();
    const QString url
        = expandEndpoint(m_settings.endpoints[run->next++], m_currentVersion, platform);
    QNetworkReply* reply = m_network->get(request(url, "application/json"));
    connect(reply, &QNetworkReply::finished, this, [this, reply, run, platform] {
        reply->deleteLater();
        const std::optional<int> status = httpStatus(reply);
        if (!status) {
            run->lastError = reply->errorString();
            tryEndpoint(run);
            return;
        }
        // The server has no update to offer, which settles the check without asking later
        // endpoints. This has to come before isSuccess(), which accepts 204 too and would send an
        // empty body to the parser.
        if (*status == 204) {
            if (run->context)
                run->done(std::optional<core::UpdateInfo>());
            return;
        }
        if (!isSuccess(*status)) {
            qWarning() << "update endpoint did not respond with a successful status code";
            tryEndpoint(run);
            return;
        }
        const QByteArray body = reply->readAll();
        const QString current = m_currentVersion;
        // The worker gets copies of the body and version, since it must touch neither the reply,
        // already due for deletion, nor this object. The continuation is tied to the updater
        // because it may have to try the next endpoint; the caller's context is tested separately.
        runOnWorker<CheckOutcome>(
            this,
            [body, current, platform] {
                CheckOutcome outcome;
                core::Result<Release> release = parseManifest(body);
                if (!release)
                    outcome.parseError = release.error().message;
                else
                    outcome.result = evaluateRelease(*release, current, platformKeys(platform));
                return outcome;
            },
            [this, run](const CheckOutcome& outcome) {
                if (outcome.parseError) {
                    run->lastError = outcome.parseError;
                    tryEndpoint(run);
                    return;
                }
                if (run->context)
                    run->done(outcome.result);
            });
    });
}

void Updater::downloadAndInstall(QObject* context, const core::UpdateInfo& update,
    std::function<void(const core::DownloadEvent&)> progress,
    std::function<void(core::Result<void>)> done)
{
    // State shared by the reply's signal handlers and the install callback. `finished` makes the
    // first outcome final: later calls to finish() do nothing, so `done` runs at most once.
    struct Download
    {
        QPointer<QObject> context;
        std::function<void(const core::DownloadEvent&)> progress;
        std::function<void(core::Result<void>)> done;
        QByteArray body;
        bool started = false;
        bool finished = false;

        void emitEvent(const core::DownloadEvent& event)
        {
            if (progress && context)
                progress(event);
        }
        void finish(core::Result<void> result)
        {
            if (finished)
                return;
            finished = true;
            if (context)
                done(std::move(result));
        }
    };
    auto download = std::make_shared<Download>();
    download->context = context;
    download->progress = std::move(progress);
    download->done = std::move(done);
    // Copied, so changing the limit later does not affect a download in progress.
    const qint64 cap = m_maxDownloadBytes;
    const QString signature = update.signature;

    QNetworkReply* reply = m_network->get(request(update.url, "application/octet-stream"));
    // The C locale keeps the text the same in any user language: the default cap reads "512 MiB".
    const auto tooLarge = [cap] {
        return core::fail(QStringLiteral("the update is larger than %1")
                              .arg(QLocale::c().formattedDataSize(cap, 0)));
    };
    // Answers whether the download may go on; ends it with a failure otherwise.
    const auto accept = [reply, download, cap, tooLarge]() -> bool {
        // After a refusal the abort is still queued, so further signals can arrive; they must not
        // add data or report again.
        if (download->finished)
            return false;
        const std::optional<int> status = httpStatus(reply);
        // Tested before any body is read, so an error page never ends up in the archive.
        if (status && !isSuccess(*status)) {
            download->finish(
                core::fail(QStringLiteral("Download request failed with status: %1").arg(*status)));
            stop(reply);
            return false;
        }
        // Runs once, on the first signal that comes with a status. That is normally readyRead, but
        // it is finished when the body is empty.
        if (!download->started && status) {
            download->started = true;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            core::DownloadEvent started;
            started.kind = core::DownloadEvent::Started;
            // Without a Content-Length the field stays empty and the limit is enforced by the
            // chunk check alone.
            if (length.isValid())
                started.contentLength = length.toLongLong();
            if (started.contentLength && *started.contentLength > cap) {
                download->finish(tooLarge());
                stop(reply);
                return false;
            }
            download->emitEvent(started);
        }
        return true;
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, download, cap, accept, tooLarge] {
        if (!accept())
            return;
        const QByteArray chunk = reply->readAll();
        // Checked before appending, because the announced length may be absent or wrong. With a
        // cap of 10 and 8 bytes held, a chunk of 2 is taken and a chunk of 3 ends the download.
        if (download->body.size() + chunk.size() > cap) {
            download->finish(tooLarge());
            stop(reply);
            return;
        }
        download->body += chunk;
        core::DownloadEvent event;
        event.kind = core::DownloadEvent::Progress;
        event.chunkLength = chunk.size();
        download->emitEvent(event);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, download, signature, accept] {
        reply->deleteLater();
        if (download->finished)
            return;
        // Must come before accept(), which lets a missing status pass and would not report the
        // network error.
        if (!httpStatus(reply)) {
            download->finish(core::fail(reply->errorString()));
            return;
        }
        if (!accept())
            return;
        // The headers promised success but the transfer broke off later, so the body may be
        // incomplete.
        if (reply->error() != QNetworkReply::NoError) {
            download->finish(core::fail(reply->errorString()));
            return;
        }
        // Marks the end of the download, not of the update: `done` follows after the install.
        download->emitEvent(core::DownloadEvent { core::DownloadEvent::Finished, std::nullopt, 0 });
        // The progress callback just called may have destroyed the context, and then nothing is
        // installed.
        if (!download->context) {
            download->finished = true;
            return;
        }
        install(download->context, std::move(download->body), signature,
            [download](core::Result<void> result) { download->finish(std::move(result)); });
    });
}

// Copies the members it needs into locals, so the worker never reaches into this object. If
// `context` dies during the install, the install still runs on and its result is dropped.
void Updater::install(QObject* context, QByteArray archive, QString signature,
    std::function<void(core::Result<void>)> done)
{
    const QString pubkey = m_settings.pubkey;
    const QString executable = m_executable;
    const FileOps ops = m_fileOps;
    const PrivilegedRunner runner = m_privileged;
    runOnWorker<core::Result<void>>(
        context,
        [archive, signature, pubkey, executable, ops, runner]() -> core::Result<void> {
            core::Result<InstallOutcome> outcome = verifyAndInstall(
                archive, signature, pubkey, executable, QLatin1String(BUNDLE_PROGRAM), ops);
            // Any failure ends here. The administrator route is taken only after a successful
            // outcome other than Installed.
            if (!outcome)
                return tl::unexpected(outcome.error());
            if (*outcome == InstallOutcome::Installed)
                return {};
            // The bundle's folder belongs to the administrator: the same safe swap, run by the
            // fixed helper with administrator rights. The bundle was located a moment ago.
            const std::optional<QString> bundle = locateBundle(executable);
            if (!bundle)
                return core::fail(
                    QStringLiteral("Failed to determine updater package extract path."));
            return installPrivileged(archive, signature, *bundle, runner);
        },
        std::move(done));
}

} // namespace verdanix::host
