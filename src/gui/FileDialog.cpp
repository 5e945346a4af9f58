/*
 * Wraps QFileDialog for saving and opening files, turning "Name|patterns" pairs into Qt name
 * filters. A process-wide test answer, when set, replaces every dialog, and a saved name without a
 * suffix gets the default one in both cases.
 */
#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

std::function<QString(bool, const QString &)> &testAnswer()
{
    // A function-local static, built on first use, holds the test answer for the whole process; an
    // empty function means the real dialogs.
    static std::function<QString(bool, const QString &)> answer;
    return answer;
}

QString withSuffix(const QString &fileName, const QString &defaultSuffix)
{
    // An empty name (a cancel) stays empty and a name with any suffix keeps it: "report" with
    // "txt" becomes "report.txt", while "report.csv" stays as it is.
    if (fileName.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + defaultSuffix;
}

} // namespace

QString TFileDialog::QtFilter(const QString &pairs)
{
    if (!pairs.contains(QLatin1Char('|')))
        return pairs;
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read two at a time; an odd trailing part has no patterns and is dropped.
    // "Text|*.txt;*.log" gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns =
            parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        filters.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString TFileDialog::SaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                  const QString &defaultSuffix)
{
    if (testAnswer())
        return withSuffix(testAnswer()(true, filter), defaultSuffix);
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Only the first chosen file counts.
    return withSuffix(dialog.selectedFiles().first(), defaultSuffix);
}

QString TFileDialog::OpenFileName(QWidget *parent, const QString &caption, const QString &filter,
                                  const QString &startPath)
{
    if (testAnswer())
        return testAnswer()(false, filter);
    // The dialog opens in the folder holding startPath, not on the file itself; an empty path
    // leaves the starting folder to Qt.
    const QString folder = startPath.isEmpty() ? QString() : QFileInfo(startPath).absolutePath();
    // Accepts existing files only.
    return QFileDialog::getOpenFileName(parent, caption, folder, QtFilter(filter));
}

void TFileDialog::SetTestAnswer(std::function<QString(bool save, const QString &filter)> answer)
{
    testAnswer() = std::move(answer);
}
