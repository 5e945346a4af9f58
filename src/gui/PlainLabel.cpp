/*
 * Creates named labels in plain-text format, so markup in the text shows literally; the bold
 * variant changes only that label's own font.
 */
#include "PlainLabel.h"

QLabel *PlainLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *BoldPlainLabel(const QString &text, QWidget *parent, const char *name)
{
    QLabel *label = PlainLabel(text, parent, name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
