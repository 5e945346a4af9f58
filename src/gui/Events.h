#pragma once

#include "BaseDialog.h"
#include "scan/EventListModel.h"

class QComboBox;
class QLabel;
class QPushButton;
class TMainListView;

// The events window: what happened on the network, newest first (time, event, device with its
// vendor and comment, address, name), with a filter by kind.  A view over the events it is
// given: the main window fills it and opens a device's properties when the user asks for them
// (a double-click or Enter on an event).  It stays open beside the main window.
class TfmEvents : public TfmBaseDialog
{
    Q_OBJECT

public:
    explicit TfmEvents(QWidget *parent = nullptr);

    // Shows these events (newest first); the filter, the sort and the selected event stay.
    // MACs are written with the separator (0 for none).
    void SetEvents(QList<TEventRow> events, QChar macDelimiter);
    // The event of the list's current row, or nothing.
    std::optional<TEventRow> CurrentEvent() const;

    QLabel *lbKind = nullptr;
    QComboBox *cmbKind = nullptr;
    TMainListView *lvEvents = nullptr;
    QPushButton *btClose = nullptr;
    TEventListModel *Model = nullptr;

Q_SIGNALS:
    // The user asked for the properties of the device of this event.
    void propertiesRequested(const TEventRow &event);

protected:
    void RetranslateUi() override;

private:
    void kindChosen(int index);
};
