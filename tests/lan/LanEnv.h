#pragma once

// The test LAN's description (tests/lan/lan.env) for C++ tests and benchmarks.  QtCore only;
// LanTestMain.h has the main() of LAN tests.

#include "net/IPv4.h"
#include "types/HWAddr.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

#ifndef KESTRONE_LAN_ENV
#define KESTRONE_LAN_ENV ""
#endif

class TLanEnv
{
public:
    // The LAN's description: $KES_LAN_ENV, else the lan.env this test was built with.
    static const TLanEnv &Get()
    {
        static const TLanEnv env;
        return env;
    }

    bool IsLoaded() const { return !m_values.isEmpty(); }
    QString Value(const QString &key) const { return m_values.value(key); }
    // Shorthands for a device role ("PRINTER"...): its _IP (host order), _MAC, _NAME, _TITLE.
    uint32_t Ip(const QString &role) const
    {
        return ParseIPv4(Value(QStringLiteral("KES_LAN_%1_IP").arg(role)));
    }
    THWAddr Mac(const QString &role) const
    {
        return ParseHWAddr(Value(QStringLiteral("KES_LAN_%1_MAC").arg(role)).remove(QLatin1Char(':')));
    }
    QString Name(const QString &role) const { return Value(QStringLiteral("KES_LAN_%1_NAME").arg(role)); }
    QString Title(const QString &role) const { return Value(QStringLiteral("KES_LAN_%1_TITLE").arg(role)); }
    uint32_t Address(const QString &key) const { return ParseIPv4(Value(key)); }
    int Number(const QString &key) const { return Value(key).toInt(); }
    QStringList Devices() const
    {
        return Value(QStringLiteral("KES_LAN_DEVICES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    // Whether this process runs in the scanner's namespace of the test LAN (the namespace that
    // /run/netns/<scanner> names): only then may a test probe.
    bool InScannerNamespace() const
    {
        const QString scanner = Value(QStringLiteral("KES_LAN_SCANNER_NS"));
        if (scanner.isEmpty())
            return false;
        struct stat own
        {
        }, lan{};
        if (stat("/proc/self/ns/net", &own) != 0 ||
            stat(QByteArray("/run/netns/" + scanner.toLocal8Bit()).constData(), &lan) != 0)
            return false;
        return own.st_ino == lan.st_ino && own.st_dev == lan.st_dev;
    }

private:
    TLanEnv()
    {
        QString path = QString::fromLocal8Bit(qgetenv("KES_LAN_ENV"));
        if (path.isEmpty())
            path = QStringLiteral(KESTRONE_LAN_ENV);
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            QString value = line.mid(eq + 1);
            if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
                value = value.mid(1, value.size() - 2);
            m_values.insert(line.left(eq), value);
        }
    }

    QHash<QString, QString> m_values;
};
