#pragma once

#include <QString>

// Where the e-mail password is kept outside the settings file: the desktop's secret store.
// Calls block until the store answers or gives up; a store that cannot be reached reports
// Unavailable, and the caller then keeps the password in the settings file.
class TPasswordStore
{
public:
    enum class Status
    {
        Ok,         // done; for Read, the password was found
        NotFound,   // the store answered and holds no password under that key
        Unavailable // no store answered, or it refused (the password stays in the file)
    };

    virtual ~TPasswordStore() = default;

    virtual Status Read(const QString &key, QString *password) = 0;
    virtual Status Write(const QString &key, const QString &password) = 0;
    // Ok or NotFound when the store holds nothing under that key afterwards.
    virtual Status Remove(const QString &key) = 0;
    // The store's message for the last Unavailable, for diagnostics.
    virtual QString LastError() const = 0;
};
