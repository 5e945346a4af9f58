#include "SettingsFile.h"

#include "config/KeychainPasswordStore.h"
#include "config/SettingKeys.h"
#include "config/SettingsLock.h"
#include "lang/KesError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString &overridePath()
{
    static QString path;
    return path;
}

QString itemKey(qsizetype index, const char *name)
{
    return QStringLiteral("Cache/Item") + QString::number(index) + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

QString AsideFileName(const QString &fileName)
{
    const QString base = fileName + QStringLiteral(".bad");
    QString name = base;
    for (int n = 1; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

QString DefaultSettingsFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrone.cfg");
    return folder + QStringLiteral("/Kestrone/Kestrone.cfg");
}

QString SettingsFilePath()
{
    return overridePath().isEmpty() ? DefaultSettingsFilePath() : overridePath();
}

void SetSettingsFilePath(const QString &path)
{
    overridePath() = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

TSettingsFile::TSettingsFile(TPasswordStore *passwords)
    : m_passwords(passwords), m_secrets(SecretSettings().size()), m_lockWaitMs(TSettingsLock::DefaultWaitMs)
{
    if (!m_passwords) {
        m_ownPasswords = std::make_unique<TKeychainPasswordStore>();
        m_passwords = m_ownPasswords.get();
    }
}

TSettingsFile::~TSettingsFile() = default;

QString TSettingsFile::passwordKey(const QString &storeName) const
{
    // Another file (--config) keeps its own secrets, so that a test or a second setup never
    // reads or replaces the ones of the user's own settings.
    const QString file = m_store.FileName();
    if (file.isEmpty() || file == DefaultSettingsFilePath())
        return storeName;
    return storeName + QLatin1Char(':') + file;
}

TLoadResult TSettingsFile::LoadSettings(TSettings &settings, TDeviceList &cache, TLanguage &language)
{
    TLoadResult result;
    settings = TSettings();

    const QString fileName = SettingsFilePath();
    QDir().mkpath(QFileInfo(fileName).absolutePath()); // a failure shows when the file is written
    const QFileInfo info(fileName);
    if (info.exists() && info.isFile() && info.size() == 0)
        QFile::remove(fileName);

    m_store.SetReadOnly(false);
    try {
        m_store.Open(fileName);
    } catch (const KesError &error) {
        result.BrokenFileError = error.message();
        // Only a file that was read and is malformed goes aside; one that could not be read
        // (access denied, an I/O error) may be whole and is left alone.
        const QString aside =
            m_store.Unreadable() || m_keepMalformedInPlace ? QString() : AsideFileName(fileName);
        if (!aside.isEmpty() && QFile::rename(fileName, aside)) {
            result.BrokenFileKeptAs = aside;
            result.Warnings << FormatText(
                Translate(QStringLiteral("The settings file could not be read (%s). It "
                                         "was kept as %s, and the program starts from "
                                         "the default settings.")),
                {error.message(), aside});
        } else {
            // Never write over a file that could not be read, or was malformed and could not be
            // moved.
            m_store.SetReadOnly(true);
            result.Warnings << FormatText(
                Translate(QStringLiteral("The settings file could not be read (%s). The "
                                         "program starts from the default settings and "
                                         "will not save them.")),
                {error.message()});
        }
        m_store.Create(fileName);
    }

    const TXMLConfig &store = m_store;
    TSettingsState stored;
    const QList<TSettingProblem> problems = ReadSettings(store, stored);
    settings = stored.Settings;
    if (!settings.Language.isEmpty()) {
        try {
            language.SelectLanguage(settings.Language);
        } catch (const KesError &error) {
            result.Warnings << error.message();
            settings.Language.clear();
        }
    }
    result.LanguageChoiceNeeded = settings.Language.isEmpty();
    for (const TSettingProblem &problem : problems)
        result.Warnings << problem.Message;
    loadPasswords(settings, result);

    cache.Clear();
    m_unreadTimes.clear();
    ReadDeviceCache(store, cache, &result, &m_unreadTimes);

    m_languageAtSync = language.CurrentLanguage();
    m_base = {settings, settings.Language, cache};
    return result;
}

void TSettingsFile::loadPasswords(TSettings &settings, TLoadResult &result)
{
    const std::vector<TSecretSetting> &secrets = SecretSettings();
    for (size_t i = 0; i < secrets.size(); ++i) {
        TSecretState &state = m_secrets[i];
        QString &value = settings.*secrets[i].Value;
        const QString inFile = value; // as the file holds it
        if (!inFile.isEmpty()) {
            state = {inFile, false, true};
            continue;
        }
        state.mustMove = false;
        // A store that did not answer for one secret is not asked again (each wait is long).
        QString secret;
        const TPasswordStore::Status status =
            result.PasswordStoreUnavailable ? TPasswordStore::Status::Unavailable
                                            : m_passwords->Read(passwordKey(secrets[i].StoreName), &secret);
        switch (status) {
        case TPasswordStore::Status::Ok:
            state.value = secret;
            state.inStore = true;
            break;
        case TPasswordStore::Status::NotFound:
            state.value.clear();
            state.inStore = true;
            break;
        case TPasswordStore::Status::Unavailable:
            // Whatever the store may hold stays there; nothing is removed while it cannot be asked.
            state.value.clear();
            state.inStore = false;
            if (!result.PasswordStoreUnavailable && &value == &settings.MailPassword && settings.EnableMail &&
                !settings.MailUserName.isEmpty()) {
                result.Warnings << FormatText(
                    Translate(QStringLiteral("The e-mail password could not be read from "
                                             "the desktop's password store (%s).")),
                    {m_passwords->LastError()});
            }
            result.PasswordStoreUnavailable = true;
            break;
        }
        value = state.value;
    }
}

QString TSettingsFile::savePassword(size_t index, const QString &password)
{
    TSecretState &state = m_secrets[index];
    if (password != state.value || state.mustMove) {
        const QString key = passwordKey(SecretSettings()[index].StoreName);
        const TPasswordStore::Status status =
            password.isEmpty() ? m_passwords->Remove(key) : m_passwords->Write(key, password);
        state.value = password;
        state.inStore = status != TPasswordStore::Status::Unavailable;
        state.mustMove = false;
    }
    return state.inStore ? QString() : state.value;
}

bool TSettingsFile::PasswordInFile() const
{
    const TSecretState &mail = m_secrets.front(); // SecretSettings() begins with the e-mail password
    return !mail.inStore && !mail.value.isEmpty();
}

// Reads the file as another writer left it and joins its changes with mine.  A file that is gone
// or no longer reads gives nothing to join: this writer's content replaces it, and a malformed
// one is first set aside.
bool TSettingsFile::mergeFromDisk(TSettingsState &mine)
{
    const QString fileName = m_store.FileName();
    TXMLConfig disk;
    disk.SetLocale(m_store.DateTimeFormat().Locale());
    if (!QFileInfo::exists(fileName))
        return false;
    try {
        disk.Open(fileName);
    } catch (const KesError &error) {
        if (disk.Unreadable())
            return false;
        const QString aside = AsideFileName(fileName);
        if (!QFile::rename(fileName, aside)) {
            throw KesError(FormatText(Translate(QStringLiteral("Cannot write %s: %s")),
                                      {fileName, Translate(QStringLiteral("the file could not be read, so it "
                                                                          "is not replaced"))}));
        }
        m_saveNotice = FormatText(Translate(QStringLiteral("The settings file had become unreadable (%s). It "
                                                           "was kept as %s and written anew.")),
                                  {error.message(), aside});
        return false;
    }
    TSettingsState theirs;
    // A value that does not read counts as unchanged, and so does the password while the secret
    // store holds it (the file then holds none).
    for (const TSettingProblem &problem : ReadSettings(disk, theirs))
        CopySetting(*problem.Entry, m_base, theirs);
    for (const TSecretSetting &secret : SecretSettings()) {
        if ((theirs.Settings.*secret.Value).isEmpty())
            theirs.Settings.*secret.Value = m_base.Settings.*secret.Value;
    }
    TUnreadTimes unread;
    ReadDeviceCache(disk, theirs.Cache, nullptr, &unread);

    mine = MergeSettings(m_base, mine, theirs);
    for (auto it = unread.cbegin(); it != unread.cend(); ++it) {
        if (!m_unreadTimes.contains(it.key()))
            m_unreadTimes.insert(it.key(), it.value());
    }
    disk.SetReadOnly(m_store.ReadOnly());
    m_store.Swap(disk);
    return true;
}

void TSettingsFile::SaveSettings(TSettings &settings, TDeviceList &cache, const TLanguage &language)
{
    if (m_saving) {
        m_savePending = true;
        return;
    }
    m_saving = true;
    const auto done = qScopeGuard([this] {
        m_saving = false;
        m_savePending = false;
    });
    do {
        m_savePending = false;
        saveOnce(settings, cache, language);
    } while (m_savePending);
}

void TSettingsFile::saveOnce(TSettings &settings, TDeviceList &cache, const TLanguage &language)
{
    const QString fileName = m_store.FileName();
    // The secret store may take seconds or run an event loop: settled before the lock is taken.
    const std::vector<TSecretSetting> &secrets = SecretSettings();
    QStringList secretTexts;
    for (size_t i = 0; i < secrets.size(); ++i)
        secretTexts << (m_store.ReadOnly() ? QString() : savePassword(i, settings.*secrets[i].Value));

    const TSettingsLock lock(fileName, m_lockWaitMs);
    if (!lock.Locked() && !fileName.isEmpty())
        throw KesError(lock.Error());
    const QFileInfo onDisk(fileName);
    if (onDisk.exists() && !onDisk.isFile()) {
        throw KesError(FormatText(Translate(QStringLiteral("Cannot write %s: %s")),
                                  {fileName, Translate(QStringLiteral("not a regular file"))}));
    }
    // The language counts as changed here only when this side chose another since it last
    // read or wrote the file.
    const QString current = language.CurrentLanguage();
    TSettingsState mine{settings, current != m_languageAtSync ? current : m_base.Language, cache};
    m_lastSaveJoined = false;
    if (!m_store.ReadOnly() && TXMLConfig::IdentityOf(fileName) != m_store.Identity()) {
        m_lastSaveJoined = mergeFromDisk(mine);
        settings = mine.Settings;
        cache = mine.Cache;
    }

    TSettingsState written{settings, mine.Language, {}};
    for (size_t i = 0; i < secrets.size(); ++i) {
        QString &text = written.Settings.*secrets[i].Value;
        const QString &value = settings.*secrets[i].Value;
        text = secretTexts[qsizetype(i)];
        if (value != m_secrets[i].value) {
            // The other writer changed the secret and kept it in the file (it had no secret
            // store): it stays there for now and moves to the store at the next save.
            text = value;
            m_secrets[i] = {value, false, true};
        }
    }
    WriteSettings(m_store, written);
    WriteDeviceCache(m_store, cache, &m_unreadTimes);
    m_store.Flush();
    m_base = std::move(mine);
    m_languageAtSync = current;
}

qsizetype DeviceCacheItemCount(const TXMLConfig &store, int *stored)
{
    const int count = store.GetInteger(QStringLiteral("Cache/Count"), 0);
    if (stored)
        *stored = count;
    const qsizetype bound =
        qsizetype(store.ChildElementCount(QStringLiteral("Cache"))) + TSettingsFile::CacheCountMargin;
    return std::min<qsizetype>(std::max(count, 0), bound);
}

std::optional<TDateTime> ReadDeviceCacheItem(const TXMLConfig &store, qsizetype index, TDeviceItem &item)
{
    item.Known = store.GetBoolean(itemKey(index, "Known"), false);
    item.HWAddr = ParseHWAddr(store.GetText(itemKey(index, "HWAddr")));
    item.Comment = store.GetText(itemKey(index, "Comment"));
    item.Watch = store.GetBoolean(itemKey(index, "Watch"), false);
    return store.GetDateTime(itemKey(index, "LastSeen"));
}

void ReadDeviceCache(const TXMLConfig &store, TDeviceList &cache, TLoadResult *result, TUnreadTimes *unread)
{
    int stored = 0;
    const qsizetype count = DeviceCacheItemCount(store, &stored);
    cache.Reserve(cache.Count() + count);
    for (qsizetype i = 0; i < count; ++i) {
        TDeviceItem item;
        const std::optional<TDateTime> lastSeen = ReadDeviceCacheItem(store, i, item);
        const QString lastSeenKey = itemKey(i, "LastSeen");
        item.LastSeen = lastSeen ? *lastSeen : Now();
        if (!lastSeen)
            item.UnreadStandIn = item.LastSeen;
        if (!lastSeen && unread && store.HasKey(lastSeenKey))
            unread->insert(item.HWAddr, {item.LastSeen, store.GetText(lastSeenKey)});
        cache.Add(item);
    }
    if (result) {
        result->CacheCountStored = stored;
        result->CacheItemsRead = count;
        if (count < stored) {
            result->Warnings << FormatText(
                Translate(QStringLiteral("The settings file gives %d as the number of "
                                         "remembered devices but holds far fewer; %d "
                                         "were read.")),
                {QString::number(stored), QString::number(count)});
        }
    }
}

void WriteDeviceCache(TXMLConfig &store, const TDeviceList &cache, const TUnreadTimes *unread)
{
    store.SetInteger(QStringLiteral("Cache/Count"), int(cache.Count()));
    for (qsizetype i = 0; i < cache.Count(); ++i) {
        const TDeviceItem &item = cache[i];
        store.SetBoolean(itemKey(i, "Known"), item.Known);
        store.SetText(itemKey(i, "HWAddr"), FormatHWAddr(item.HWAddr));
        store.SetText(itemKey(i, "Comment"), item.Comment);
        // Written only where it was ever set, so that a file of unwatched devices stays as it was.
        if (item.Watch || store.HasKey(itemKey(i, "Watch")))
            store.SetBoolean(itemKey(i, "Watch"), item.Watch);
        const auto kept = unread ? unread->constFind(item.HWAddr) : TUnreadTimes::const_iterator();
        if (unread && kept != unread->cend() && kept->StandIn == item.LastSeen)
            store.SetText(itemKey(i, "LastSeen"), kept->Text);
        else
            store.SetDateTime(itemKey(i, "LastSeen"), item.LastSeen);
    }
}
