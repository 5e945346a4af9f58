/*
 * Converts history event kinds to the fixed texts stored in the database and shown by commands,
 * and back again. Parsing tries the text of each kind in AllHistoryEventKinds, so a kind left out
 * of that list would never parse.
 */
#include "HistoryEvent.h"

QString HistoryEventKindText(THistoryEventKind kind)
{
    switch (kind) {
    case THistoryEventKind::New:
        return QStringLiteral("new");
    case THistoryEventKind::Back:
        return QStringLiteral("back");
    case THistoryEventKind::Gone:
        return QStringLiteral("gone");
    case THistoryEventKind::MacChanged:
        return QStringLiteral("mac-changed");
    case THistoryEventKind::Adopted:
        return QStringLiteral("adopted");
    }
    return {};
}

std::optional<THistoryEventKind> ParseHistoryEventKind(const QString &text)
{
    // The search is linear over the five kinds and compares exactly, so "New" or " new" gives
    // nothing.
    for (THistoryEventKind kind : AllHistoryEventKinds()) {
        if (HistoryEventKindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

bool HasPreviousHWAddr(THistoryEventKind kind)
{
    // These are the only kinds whose stored events carry a non-null previous_mac.
    return kind == THistoryEventKind::MacChanged || kind == THistoryEventKind::Adopted;
}

QList<THistoryEventKind> AllHistoryEventKinds()
{
    return {THistoryEventKind::New, THistoryEventKind::Back, THistoryEventKind::Gone,
            THistoryEventKind::MacChanged, THistoryEventKind::Adopted};
}
