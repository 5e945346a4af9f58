#pragma once

#include <QIcon>

// One of the program's pictures by name ("scan" is :/images/scan.svg).
inline QIcon Image(const char *name)
{
    return QIcon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(name)));
}
