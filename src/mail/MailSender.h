#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

// Composes one alert e-mail (see MailMessage.h) and delivers it through the SMTP server
// `server` ("host" or "host:port", port 25 by default) to every address of `recipients`;
// the sender is the first recipient's address.  connType: 0 plain, 1 STARTTLS (required:
// a server that does not offer it gets neither credentials nor message), 2 TLS from the
// first byte; any other value is an error ("unknown connection type" on the debug output,
// false without connecting).  TLS peers must present a certificate for the host
// that the system's trust store accepts.  The user name and password are used only when
// one of them is non-empty: the sender logs in with CRAM-MD5, PLAIN or LOGIN, in that order,
// each only when the server offers it and each on a new connection after a refusal.  A refused
// log-in does not stop the mail: when every offered one was refused, or the server offers none
// of the three, the message goes without a log-in (on the same kind of connection), and a
// server that wants one refuses the sender.
//
// Blocks until the dialogue ends; each network step may take up to a minute, and the whole
// exchange (connecting, logging in and the dialogue) at most two minutes.  Returns true
// only when the server accepted the sender, every recipient and the message.  Returns false
// without connecting when the recipient text gives no first address, an address holds a
// line break or the connection type is unknown.  On failure, *failure (when given) gets the
// reason: the server's refusing reply ("550 ...") or the connection's error; callers decide what
// to tell the user.  `cancel` (when given) may be set from another thread: the exchange then ends
// within about a second, wherever it stands, and the send fails.
bool SendAlertMail(const QStringList &lines, const QString &subject, const QString &recipients,
                   const QString &server, const QString &userName, const QString &password, int connType,
                   QString *failure = nullptr, const std::atomic<bool> *cancel = nullptr);

// True when secure connections (connection types 1 and 2) can be made.
bool IsSecureMailAvailable();

// Settings of the sender that only tests change.  Not thread-safe: set them before sending.
namespace MailSenderTesting {
// Certificate authority file that TLS peers are checked against instead of the system's trust
// store; empty restores the trust store.
void setCaFile(const QString &path);
// Time allowed for each network step (connecting with the whole log-in dialogue, each reply,
// a stalled upload); rounded up to whole seconds where the transfer library counts in seconds.
void setStepTimeout(std::chrono::milliseconds timeout);
// Time allowed for the whole exchange, all steps together.
void setOverallTimeout(std::chrono::milliseconds timeout);
// Back to the program's settings: system trust store, 60 seconds per step, 120 in all.
void reset();
} // namespace MailSenderTesting
