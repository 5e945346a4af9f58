#pragma once

#include "config/PasswordStore.h"

// The desktop's secret store (the Secret Service, or KWallet) through QtKeychain.  The store's
// jobs are asynchronous; each call here runs a local event loop until the job ends or the
// timeout passes, so it needs a QCoreApplication and the thread that owns it.  User input is
// held back meanwhile.  Without an application object, or after the timeout, the call reports
// Unavailable.
class TKeychainPasswordStore : public TPasswordStore
{
public:
    explicit TKeychainPasswordStore(const QString &service = QStringLiteral("Kestrone"),
                                    int timeoutMs = 5000);

    Status Read(const QString &key, QString *password) override;
    Status Write(const QString &key, const QString &password) override;
    Status Remove(const QString &key) override;
    QString LastError() const override { return m_lastError; }

private:
    QString m_service;
    int m_timeoutMs;
    QString m_lastError;
};
