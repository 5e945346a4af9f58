#pragma once

#include "config/PasswordStore.h"

// A secret store that never answers, like a headless machine's: the e-mail password stays in
// the settings file.
class NoPasswordStore : public TPasswordStore
{
public:
    Status Read(const QString &, QString *) override { return Status::Unavailable; }
    Status Write(const QString &, const QString &) override { return Status::Unavailable; }
    Status Remove(const QString &) override { return Status::Unavailable; }
    QString LastError() const override { return QStringLiteral("no secret store in tests"); }
};
