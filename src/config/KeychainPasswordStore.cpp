/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. Read, Write and Remove first check
 * that they run on the application's thread. Each then sets up a job for m_service with the
 * insecure fallback off and hands it to runJob, which spins a local event loop until the job's
 * finished signal or the timeout. The outcome becomes Ok, NotFound or Unavailable, and only the
 * Unavailable paths set m_lastError.
 */
#include "KeychainPasswordStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// What the finished handler copies out of the job before it deletes itself; error starts as
// OtherError, so a job that never answered can never look like success.
struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Starts the job and waits for it.  The job deletes itself when it ends, also after a
// timeout, when nobody listens any more.
JobOutcome runJob(QKeychain::Job *job, int timeoutMs)
{
    JobOutcome outcome;
    QEventLoop loop;
    job->setAutoDelete(true);
    // The loop is the connection's context object, so Qt drops this connection when loop is
    // destroyed; a job that ends after the timeout no longer writes into the outcome that was
    // already returned.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job *done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            outcome.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // Excluding user input keeps clicks and keys queued until the job ends, while timers and the
    // job's own events are still delivered.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is still false here only when the timer quit the loop first.
    if (!outcome.finished)
        outcome.errorString = QStringLiteral("no answer from the secret store");
    return outcome;
}

// runJob needs a QCoreApplication and the thread that owns it; without them each call answers
// Unavailable and creates no job.
bool usable()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

TKeychainPasswordStore::TKeychainPasswordStore(const QString &service, int timeoutMs)
    : m_service(service), m_timeoutMs(timeoutMs)
{}

TPasswordStore::Status TKeychainPasswordStore::Read(const QString &key, QString *password)
{
    // Cleared first, so every return other than Ok leaves password empty.
    password->clear();
    if (!usable()) {
        m_lastError = QStringLiteral("no application event loop");
        return Status::Unavailable;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    const JobOutcome outcome = runJob(job, m_timeoutMs);
    if (outcome.finished && outcome.error == QKeychain::NoError) {
        *password = outcome.text;
        return Status::Ok;
    }
    // An absent entry is a real answer from the store, so it gives NotFound and leaves m_lastError
    // as it was.
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
        return Status::NotFound;
    m_lastError = outcome.errorString;
    return Status::Unavailable;
}

TPasswordStore::Status TKeychainPasswordStore::Write(const QString &key, const QString &password)
{
    if (!usable()) {
        m_lastError = QStringLiteral("no application event loop");
        return Status::Unavailable;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    const JobOutcome outcome = runJob(job, m_timeoutMs);
    if (outcome.finished && outcome.error == QKeychain::NoError)
        return Status::Ok;
    m_lastError = outcome.errorString;
    return Status::Unavailable;
}

TPasswordStore::Status TKeychainPasswordStore::Remove(const QString &key)
{
    if (!usable()) {
        m_lastError = QStringLiteral("no application event loop");
        return Status::Unavailable;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    const JobOutcome outcome = runJob(job, m_timeoutMs);
    if (outcome.finished && outcome.error == QKeychain::NoError)
        return Status::Ok;
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
        return Status::NotFound;
    m_lastError = outcome.errorString;
    return Status::Unavailable;
}
