#pragma once

#include "config/Settings.h"
#include "scan/DeviceModel.h"
#include "types/DeviceList.h"

// How a list row shows its remembered device, the one rule every list follows: the green ball
// when the cache marks the device known, the red one otherwise, the watch mark (in the ball's
// tool tip) and the cache's comment in the Info column.  A device the cache has no record of (item null)
// shows as unknown, without a comment.

// Sets the ball, the watch mark and the Info text of a row that is still being built.
void ApplyDeviceMark(TDeviceModel::Row &row, const TDeviceItem *item);
// Sets the ball, the watch mark and the Info text of a row of the model.
void ApplyDeviceMark(TDeviceModel &model, int row, const TDeviceItem *item);

// The comments the program writes itself ("This computer", "Internet gateway") in the current
// language: a comment equal to one of them in any language section is written anew; any other
// comment, the user's own, is left alone.  Returns whether a comment changed.
bool RetranslateAutomaticComments(TDeviceList &cache);

// The policy for unknown devices with a private address (TSettings::PrivateUnknown), which the
// scan's merge and the alert both follow.  A device marked known or watched (item: its record,
// or null when the cache has none) is never passed by and never held back.
// The scan passes the device by: no row, nothing remembered, nothing recorded.
bool IsIgnoredDevice(const TSettings &settings, const THWAddr &address, const TDeviceItem *item);
// The device is listed and recorded but raises no alert and does not count as unknown.
bool IsSilentDevice(const TSettings &settings, const THWAddr &address, const TDeviceItem *item);
