#pragma once

#include "config/DateTimeFormat.h"
#include "scan/ListEntry.h"
#include "scan/ListModel.h"
#include "types/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What happened to a device, as the events list tells it.
enum class TEventKind
{
    New,        // a MAC never seen before
    Back,       // a device seen again after it was missing
    Gone,       // a watched device missing from scans that covered its address
    MACChanged, // an address answered with another MAC
    Adopted     // the device took over the marks of another MAC (PreviousHWAddr)
};

struct TEventRow
{
    TDateTime Time = 0;
    TEventKind Kind = TEventKind::New;
    TListEntry Entry;                      // the device's MAC
    uint32_t IPAddr = 0;                   // as ParseIPv4 gives it; 0 when none was recorded
    QString Name;                          // the host name the scan found
    bool Gateway = false;                  // the address is the network's gateway
    std::optional<THWAddr> PreviousHWAddr; // a changed MAC: the one the address had before
    // The device as the cache remembers it now.
    QString Vendor;
    QString Comment;
    bool Known = false;
};

// The rows of the events window: one per recorded event, newest first until a header click
// sorts otherwise.  Rows keep values and write them when shown: the time in the regional form,
// the event in the current language (a changed MAC with the one before it, the gateway's said
// so), the device as its MAC in the chosen form with vendor and comment.
//
// A filter by kind shows only the events of one kind; the rows left out stay in the model and
// come back when the filter is lifted, in the current sort order.
//
// Sorting: time by the times (equal times keep their order), IP address
// numerically (no address last), the device by its MAC, event and name by their texts without
// regard to letter case.
class TEventListModel : public TListModelOf<TEventRow>
{
    Q_OBJECT

public:
    enum Column
    {
        ColTime,
        ColEvent,
        ColDevice,
        ColIPAddress,
        ColName,
        ColumnCount
    };

    explicit TEventListModel(QObject *parent = nullptr);

    // The English column captions, in column order.
    static QStringList ColumnCaptions();
    // The English names of the kinds in the order of TEventKind, as the filter offers them.
    static QStringList KindTexts();
    // The filter's choices in English: all events, then each kind as KindTexts has it.
    static QStringList FilterTexts();
    // The event column's text of a row, translated.
    static QString EventText(const TEventRow &row, QChar macDelimiter);
    // The time column's text: the regional short date and the time with seconds.
    QString TimeText(TDateTime time) const;

    // Replaces every event (in the order given: the newest first) and shows those the filter
    // lets through, sorted by the current column.  MACs are written with the separator (0 for
    // none).
    void SetEvents(QList<TEventRow> events, QChar separator);
    // Shows only events of that kind; nothing: all of them.
    void SetKindFilter(std::optional<TEventKind> kind);
    std::optional<TEventKind> KindFilter() const { return m_filter; }
    // Every event given, whatever the filter shows.
    qsizetype EventCount() const { return m_all.size(); }

    QString Text(int row, int column) const override;

    // Negative when a sorts before b in ascending order by that column, 0 when equal.
    static int CompareRows(const Row &a, const Row &b, int column);

protected:
    int imageOf(int row) const override { return m_rows[row].Known ? ImageKnown : ImageUnknown; }
    int compareRows(int x, int y, int column) const override;
    bool lacksValue(int row, int column) const override;

private:
    void showFiltered();

    QList<TEventRow> m_all;
    std::optional<TEventKind> m_filter;
    TDateTimeFormat m_timeFormat;
};
