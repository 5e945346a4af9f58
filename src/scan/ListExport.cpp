#include "ListExport.h"

#include "lang/LangClass.h"
#include "types/PlainText.h"

QString RowExportText(const TDeviceModel &model, int row)
{
    // Names and titles come from the devices themselves: a TAB or line break in one must not
    // forge a column or a row.
    QStringList fields = model.RowTexts(row);
    for (QString &field : fields)
        field = PlainTextField(field);
    return fields.join(QLatin1Char('\t'));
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
        text += RowExportText(model, i).toUtf8() + "\r\n";
    return text;
}

QByteArray ListExportText(const TDeviceModel &model)
{
    QStringList captions;
    for (const QString &caption : TDeviceModel::ColumnCaptions())
        captions.append(Translate(caption));
    return ListExportText(captions, model);
}
