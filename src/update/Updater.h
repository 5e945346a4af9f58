#pragma once

#include "config/Settings.h"
#include "net/HttpClient.h"
#include "types/DateTime.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

// Asks the vendor's web server now and then for the number of the latest version and reports a
// version other than the program's own.  The main window owns one for its whole life and calls
// CheckIfDue on every activation.
//
// A check runs on a thread of its own (one GET of the version file over https, the server's
// certificate and name checked against the system's trust store) and hands its outcome back to
// the thread that owns the checker, which must run an event loop.  Everything else happens on
// that thread: the settings are read and stamped there, updateFound is emitted there.  At most
// one check runs at a time.  After Shutdown (or the checker's end) a check still waiting for
// the server is given up: its thread ends on its own, unwaited, and nothing is stamped or shown.
class TUpdater : public QObject
{
    Q_OBJECT

public:
    // More whole days than this since the last successful check make the next one due.
    static constexpr int DaysBetweenChecks = 7;
    // The most of the version file ever read, and the longest version text ever reported.
    static constexpr qint64 MaxBodyBytes = 4096;
    static constexpr int MaxVersionChars = 64;
    static constexpr uint StackSizeBytes = 4 * 1024 * 1024;

    // `settings` holds the two values of the check: AutoUpdateEnabled (whether checks are made
    // at all) and AutoUpdateChecked (when a check last succeeded; 0: never).  It must outlive
    // the checker.
    explicit TUpdater(TSettings &settings, QObject *parent = nullptr);
    // Gives up a waiting check (see Shutdown) without waiting for its thread.
    ~TUpdater() override;

    bool Enabled() const;
    TDateTime LastCheck() const;

    // Starts a check when IsDue says so and none is running.
    void CheckIfDue();
    // Enabled, and a last check more than DaysBetweenChecks whole days away (either way) or none.
    bool IsDue() const;
    // Starts one check unless one is running or the checker is shut down.  A thread the system
    // refuses is a failed check: nothing is said.
    void StartCheck();
    // A check waits for the server (or for its dialog to close).
    bool IsChecking() const { return m_checking; }
    // The program is ending: no check starts any more, a waiting one is given up, and nothing
    // is stamped or reported from now on.
    void Shutdown();

    // The request for the version file: https only, HTTP/1.0, at most MaxBodyBytes read.
    THttpRequest VersionRequest() const;
    // One GET; true on status 200, with the version text taken from the body.
    static bool FetchVersion(const THttpRequest &request, QString &version);
    // The version text of a body: stripped of blanks and control characters at both ends,
    // control characters inside blanked, cut to MaxVersionChars (an ellipsis marks the cut).
    static QString VersionFromBody(const QByteArray &body);

    // The certificate authorities the server is checked against; empty: the system's trust
    // store.  Only tests set it.
    QString CaFile;

Q_SIGNALS:
    // A successful check found a version other than the program's own (letter case ignored):
    // offer it.  LastCheck has been stamped before.  Emitted on the owning thread while the
    // check's thread waits, so a modal dialog shown from here keeps the check running (and no
    // other starts) until it closes.
    void updateFound(const QString &version);

private:
    class TUpdaterThread;
    // On the owning thread, once per started check.
    void CheckEnded(bool succeeded, const QString &version);

    TSettings &m_settings;
    // The running check's flag to give it up; shared with its thread.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_checking = false;
    bool m_shutDown = false;
};
