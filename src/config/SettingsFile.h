#pragma once

#include "config/PasswordStore.h"
#include "config/Settings.h"
#include "config/SettingsMerge.h"
#include "config/XMLConfig.h"
#include "lang/LangClass.h"
#include "types/DeviceList.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

// The settings file: $XDG_CONFIG_HOME/Kestrone/Kestrone.cfg (QStandardPaths'
// GenericConfigLocation), or the program's folder where the platform names no such folder.
QString DefaultSettingsFilePath();
// The file LoadSettings and SaveSettings use: the one set with SetSettingsFilePath (the
// program's --config option), else the default.  An empty path restores the default; a
// relative one is taken from the current folder.
QString SettingsFilePath();
void SetSettingsFilePath(const QString &path);
// A free name to keep a broken file under, next to it: "X.bad", else "X.bad.1", "X.bad.2"...
QString AsideFileName(const QString &fileName);

// Stored last-seen times that could not be read, by MAC: the moment of reading that stood in for
// each and the text as stored.  WriteDeviceCache writes the stored text back while the record
// still holds that moment, so a time kept in another form is never replaced by the moment of
// reading.
struct TUnreadTime
{
    TDateTime StandIn = 0;
    QString Text;
};
using TUnreadTimes = QHash<THWAddr, TUnreadTime>;

// What LoadSettings met that the user should hear about.  Loading never stops on these: the
// value concerned takes its default and everything else loads.
struct TLoadResult
{
    // One translated sentence per problem, ready for a message at start-up.
    QStringList Warnings;
    // The reader's message when the file was not well-formed XML, had a root element other than
    // "CONFIG" or could not be read; the program then starts from the defaults.
    QString BrokenFileError;
    // Where that file was moved ("Kestrone.cfg.bad", or ".bad.1" and so on when taken); empty
    // when it could not be read (or is not a regular file), could not be moved, or was left in
    // place (KeepMalformedFileInPlace), and the store then refuses to write over it for this
    // session.
    QString BrokenFileKeptAs;
    // "General/Language" was empty or named no language: the first-run language choice is due.
    bool LanguageChoiceNeeded = false;
    // "Cache/Count" as stored, and how many records were read (fewer when the count was
    // absurdly above the items present).
    qsizetype CacheCountStored = 0;
    qsizetype CacheItemsRead = 0;
    // The secret store did not answer while the e-mail password or a token was looked up there.
    bool PasswordStoreUnavailable = false;
};

// Reading and writing the settings file for the main window.  The object keeps the XML
// document from LoadSettings to its end, so keys this program does not write survive, and a
// save that changes no value leaves the file untouched.
//
// The e-mail password and the push tokens (SecretSettings) live in the desktop's secret store:
// their keys are left empty in the file while the store holds them, and a secret found in the
// file is moved there at the next save.  Where no store answers, a secret stays in the file
// (PasswordInFile for the e-mail password).
class TSettingsFile
{
public:
    // How far "Cache/Count" may run past the Item elements present; each missing item reads as
    // an empty record, so a count of billions must not turn into billions of records.
    static constexpr int CacheCountMargin = 16;

    // passwords: the secret store to use (not owned); null means the desktop's, via QtKeychain.
    explicit TSettingsFile(TPasswordStore *passwords = nullptr);
    ~TSettingsFile();
    TSettingsFile(const TSettingsFile &) = delete;
    TSettingsFile &operator=(const TSettingsFile &) = delete;

    // Reads SettingsFilePath() into settings and cache (the cache is emptied first), in this
    // order: the folder is created and a 0-byte file deleted; the file opened (a broken one
    // kept aside); General values, the sort states, the language (selected in language when the
    // file names one that exists), AutoUpdate, Advanced (custom ranges replaced; ones that do
    // not parse give an empty list), the MAC form, column widths, window values, the cache.
    TLoadResult LoadSettings(TSettings &settings, TDeviceList &cache, TLanguage &language = AppLanguage());

    // Writes every value and the whole cache in the fixed key order, "General/Language" from the
    // language object's current language, then writes the file if any value changed.  Items
    // beyond the cache's count stay in the file.  Throws KesError with the file system's message
    // when the file cannot be written; the previous file is then left whole.
    //
    // Other programs write the file too (the window, "--scan", the device commands).  The save
    // holds the lock beside the file (TSettingsLock) from reading to replacing it, and when the
    // file changed on disk since this object last read or wrote it, joins the other writer's
    // changes with this one's first (MergeSettings, against the content both last saw).
    // settings and cache then receive the joined state.  A language chosen by the other writer
    // goes into the file; the language object is left as it is.
    //
    // The secret store is asked before the lock is taken, never while it is held.  Waiting for
    // another holder of the lock is bounded (SetLockWait) and serves the thread's events
    // meanwhile (TSettingsLock); a save that does not get the lock in time throws KesError
    // and changes nothing, and the next save tries again.  A save called while one is running
    // (from an event served during the wait or the store's answer) does not start another: the
    // running one writes once more when it is done, from what it was given, and the nested call
    // returns at once.
    //
    // A file that is not a regular file is never written (KesError).  One that became malformed
    // on disk since it was read is set aside as LoadSettings does before the new one is written;
    // TakeSaveNotice then says where it went.
    void SaveSettings(TSettings &settings, TDeviceList &cache, const TLanguage &language = AppLanguage());
    // The last SaveSettings joined another writer's changes into settings and cache (also when
    // the file could not then be written): whatever shows them is out of date.
    bool LastSaveJoined() const { return m_lastSaveJoined; }
    // A save is running (a call now is deferred to its end).
    bool SaveRunning() const { return m_saving; }
    // How long a save waits for another holder of the lock; TSettingsLock::DefaultWaitMs unless set.
    void SetLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }
    // The translated sentence of what a save did that the user should hear about once (a
    // malformed file set aside), then empty.
    QString TakeSaveNotice() { return std::exchange(m_saveNotice, QString()); }
    // A program that only reads (a device listing, an export): a malformed file is reported by
    // LoadSettings but never moved aside.
    void KeepMalformedFileInPlace() { m_keepMalformedInPlace = true; }

    // The password is kept in the settings file because no secret store took it.
    bool PasswordInFile() const;

    TXMLConfig &Store() { return m_store; }
    QString FileName() const { return m_store.FileName(); }

private:
    // Where a secret stands between store and file.
    struct TSecretState
    {
        QString value;         // as last settled between store and file
        bool inStore = false;  // the store holds it (or holds none and was asked)
        bool mustMove = false; // found in the file: moved to the store at the next save
    };

    QString passwordKey(const QString &storeName) const;
    void loadPasswords(TSettings &settings, TLoadResult &result);
    // The text the file gets for secret `index`.
    QString savePassword(size_t index, const QString &password);
    void saveOnce(TSettings &settings, TDeviceList &cache, const TLanguage &language);
    // False when there was nothing to join (the file is gone or no longer reads; a malformed
    // one is then set aside).
    bool mergeFromDisk(TSettingsState &mine);

    TXMLConfig m_store;
    std::unique_ptr<TPasswordStore> m_ownPasswords;
    TPasswordStore *m_passwords;
    // Parallel to SecretSettings().
    std::vector<TSecretState> m_secrets;
    TUnreadTimes m_unreadTimes;
    // The content as last read or written, the common state of the next merge (the file's
    // identity then is m_store.Identity()); the language object's language then.
    TSettingsState m_base;
    QString m_languageAtSync;
    bool m_lastSaveJoined = false;
    bool m_saving = false;
    bool m_savePending = false;
    bool m_keepMalformedInPlace = false;
    int m_lockWaitMs;
    QString m_saveNotice;
};

// The device cache section ("Cache/Count", "Cache/Item%d/Known", "HWAddr", "Comment",
// "LastSeen"), shared with the device export file.
// Appends the stored records to cache in order.  A missing item reads as an empty record with
// MAC 00-00-00-00-00-00 and LastSeen the moment of reading, and so does a LastSeen that does not
// read (recorded in unread when given); a count beyond the number of child
// elements of Cache plus TSettingsFile::CacheCountMargin is cut there.  Fills the cache fields
// of result and adds a warning when the count was cut.
void ReadDeviceCache(const TXMLConfig &store, TDeviceList &cache, TLoadResult *result = nullptr,
                     TUnreadTimes *unread = nullptr);
// The number of items ReadDeviceCache reads: "Cache/Count" (0 when missing or not a number, also
// given in stored), cut as described above.
qsizetype DeviceCacheItemCount(const TXMLConfig &store, int *stored = nullptr);
// Reads Known, HWAddr and Comment of item index into item and returns its LastSeen, nothing
// when that is missing or does not parse (item.LastSeen is left alone).
std::optional<TDateTime> ReadDeviceCacheItem(const TXMLConfig &store, qsizetype index, TDeviceItem &item);
// Writes "Cache/Count" and every record in list order.
void WriteDeviceCache(TXMLConfig &store, const TDeviceList &cache, const TUnreadTimes *unread = nullptr);
