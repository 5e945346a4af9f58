#pragma once

#include <QString>
#include <functional>

class QWidget;

// The program's file dialogs.  Filters come as "Name|patterns" pairs ("Text files|*.txt",
// several pairs joined by '|', several patterns of one pair by ';'); a filter without '|' is
// taken as a Qt name filter as it stands.
class TFileDialog
{
public:
    // "Text files|*.txt|All files|*" -> "Text files (*.txt);;All files (*)".
    static QString QtFilter(const QString &pairs);
    // Asks for a file to write; empty when cancelled.  A name without a suffix gets
    // defaultSuffix (without the dot).
    static QString SaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                const QString &defaultSuffix);
    // Asks for an existing file to read, starting in the folder of startPath when given; empty
    // when cancelled.
    static QString OpenFileName(QWidget *parent, const QString &caption, const QString &filter,
                                const QString &startPath = QString());

    // For tests: answers every dialog instead of showing it (save: a save dialog; filter as the
    // caller passed it; an empty answer is a cancel).  Null shows the real dialogs again.
    static void SetTestAnswer(std::function<QString(bool save, const QString &filter)> answer);
};
