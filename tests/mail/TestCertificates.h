#pragma once

// A certificate authority and server certificates made for one test run with the openssl tool
// (Debian's openssl package): in DIR, "ca.crt", and "server.crt"/"server.key" for 127.0.0.1
// and "other.crt"/"other.key" for another host name, both signed by that authority.  The
// authority is in no trust store.

#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestCertificates {

inline bool RunOpenssl(const QString &dir, const QStringList &arguments, QString *error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2 %3")
                     .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                          QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

// Makes the files in `dir`; false with a reason when openssl fails.
inline bool Make(const QString &dir, QString *error)
{
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!RunOpenssl(dir,
                    QStringList{"req", "-x509"} + ecKey +
                        QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                                    "/CN=Kestrone Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    error))
        return false;
    // "server": for 127.0.0.1, where the tests connect; "other": for another host name.
    const QList<QPair<QString, QString>> servers = {{"server", "IP:127.0.0.1"},
                                                    {"other", "DNS:other.kestrone.invalid"}};
    for (const auto &[name, altName] : servers) {
        QFile ext(dir + "/" + name + ".ext");
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write(("subjectAltName=" + altName +
                       "\nbasicConstraints=CA:FALSE\n"
                       "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
                          .toLatin1()) < 0) {
            *error = QStringLiteral("cannot write ") + ext.fileName();
            return false;
        }
        ext.close();
        if (!RunOpenssl(dir,
                        QStringList{"req", "-new"} + ecKey +
                            QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                        "/CN=Kestrone test server"},
                        error) ||
            !RunOpenssl(dir,
                        {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                         "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".crt"},
                        error))
            return false;
    }
    return true;
}

} // namespace TestCertificates
