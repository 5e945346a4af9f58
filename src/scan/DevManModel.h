#pragma once

#include "config/DateTimeFormat.h"
#include "scan/ListEntry.h"
#include "scan/ListModel.h"
#include "types/DateTime.h"
#include "types/DeviceList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

struct TDevManRow
{
    TListEntry Entry; // the device's MAC
    QString Vendor;
    // When a scan last found the device; nothing when the stored time could not be read.
    std::optional<TDateTime> LastSeen;
    QString Comment;
    bool Known = false;
    bool Watch = false; // tell the user when the device goes offline
    // When the history first saw the device; nothing when it has no record of it.
    std::optional<TDateTime> FirstSeen;
    // The last name the history heard for the device ("" when none), shown while it is offline too.
    QString Name;
};

// The rows of the device manager's list: one per record of the device cache.  A row keeps the
// MAC and the last-seen time as values: the MAC is written in the chosen form and the last-seen
// wording as of the moment it is shown ("—" for a time that could not be read).
//
// Sorting: MAC address, vendor and info compare as UTF-8 byte strings (a prefix first), last
// and first seen by the times, not the words, with times less than a millisecond apart equal,
// and an unknown time last; descending reverses that (an unknown time stays last); watched
// devices before the others.  Rows are sorted only when sort() is called (a header click):
// filling keeps cache order.
//
// The watch mark is the watch column's check box (Qt::CheckStateRole); checking it there
// changes the row and says so through watchChanged, so the window can change the cache.
// The columns added after Info (first seen, watch, name) keep the numbers of the older ones, which
// the settings file stores as the sort column; the window shows them where they belong.
class TDevManModel : public TListModelOf<TDevManRow>
{
    Q_OBJECT

public:
    enum Column
    {
        ColMACAddress,
        ColVendor,
        ColLastSeen,
        ColInfo,
        ColFirstSeen,
        ColWatch,
        ColName,
        ColumnCount,
        // The sort column past the last one: the devices' state (StateSortColumn()).
        SortByState = ColumnCount
    };

    // The last-seen column's text for a time that could not be read.
    static QString UnknownLastSeenText();

    explicit TDevManModel(QObject *parent = nullptr);

    // The English column captions, in column order.
    static QStringList ColumnCaptions();

    // Rebuilds every row from the cache, in cache order; MACs are written with the separator
    // (0 for none); firstSeen: the history's first-seen times by MAC; names: its last names.
    void Fill(const TDeviceList &cache, QChar separator, const QHash<THWAddr, TDateTime> &firstSeen = {},
              const QHash<THWAddr, QString> &names = {});

    QString Text(int row, int column) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void SetKnown(int row, bool known);
    void SetWatch(int row, bool watch);
    void SetComment(int row, const QString &comment);

    // Negative when a sorts before b in ascending order by that column, 0 when equal (an unknown
    // last-seen time is placed by the sort itself, last in either direction).
    static int CompareRows(const Row &a, const Row &b, int column);

    // The clipboard text of the given rows, in the order given: caption, vendor, last seen and
    // comment separated by TAB, each line ended by CR LF.  Device texts are made plain fields.
    QString CopyText(const QList<int> &rows) const;

Q_SIGNALS:
    // The user checked or cleared a row's watch box.
    void watchChanged(int row, bool watch);

protected:
    int imageOf(int row) const override { return imageOfRow(m_rows[row]); }
    bool watchedOf(int row) const override { return m_rows[row].Watch; }
    int compareRows(int x, int y, int column) const override;
    // The MAC is the first column, the ball's: the marker goes beside "Private address".
    int privateMarkerColumn() const override { return ColVendor; }
    bool lacksValue(int row, int column) const override;

private:
    // The ball a row shows: known or unknown.
    static int imageOfRow(const Row &row) { return row.Known ? ImageKnown : ImageUnknown; }

    TDateTimeFormat m_dateFormat;
};
