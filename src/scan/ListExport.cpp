#include "ListExport.h"

#include "lang/LangClass.h"
#include "types/PlainText.h"

QString RowExportText(const TDeviceModel::Row &row)
{
    // Names and titles come from the devices themselves: a TAB or line break in one must not
    // forge a column or a row.
    QString text = PlainTextField(row.Texts[0]);
    for (int column = 1; column < TDeviceModel::ColumnCount; ++column)
        text += QLatin1Char('\t') + PlainTextField(row.Texts[column]);
    return text;
}

QByteArray ListExportText(const QStringList &captions, const TDeviceModel &model)
{
    const QByteArray header = captions.join(QLatin1Char('\t')).toUtf8();
    QByteArray underline = header;
    for (char &c : underline) {
        if (c != '\t')
            c = '=';
    }
    QByteArray text = header + "\r\n" + underline + "\r\n";
    for (int i = 0; i < model.Count(); ++i)
        text += RowExportText(model.RowAt(i)).toUtf8() + "\r\n";
    return text;
}

QByteArray ListExportText(const TDeviceModel &model)
{
    QStringList captions;
    for (const QString &caption : TDeviceModel::ColumnCaptions())
        captions.append(Translate(caption));
    return ListExportText(captions, model);
}
