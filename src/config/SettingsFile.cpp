#include "SettingsFile.h"

#include "config/KeychainPasswordStore.h"
#include "config/SettingKeys.h"
#include "config/SettingsLock.h"
#include "lang/KesError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>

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

// A free name next to the broken file: "X.bad", else "X.bad.1", "X.bad.2"...
QString asideName(const QString &fileName)
{
    const QString base = fileName + QStringLiteral(".bad");
    QString name = base;
    for (int n = 1; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

QChar readMACDelimiter(const TXMLConfig &store)
{
    const QString delimiter =
        store.GetText(SettingKeyOf(TSettingKey::Rule::MACDelimiter), QString(TSettings{}.MACDelimiter));
    const QChar first = delimiter.isEmpty() ? QChar() : delimiter[0];
    return (first == QLatin1Char('-') || first == QLatin1Char(':')) ? first : QChar();
}

} // namespace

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

TSettingsFile::TSettingsFile(TPasswordStore *passwords) : m_passwords(passwords)
{
    if (!m_passwords) {
        m_ownPasswords = std::make_unique<TKeychainPasswordStore>();
        m_passwords = m_ownPasswords.get();
    }
}

TSettingsFile::~TSettingsFile() = default;

QString TSettingsFile::passwordKey() const
{
    // Another file (--config) keeps its own password, so that a test or a second setup never
    // reads or replaces the one of the user's own settings.
    const QString file = m_store.FileName();
    if (file.isEmpty() || file == DefaultSettingsFilePath())
        return QStringLiteral("MailPassword");
    return QStringLiteral("MailPassword:") + file;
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
        const QString aside = m_store.Unreadable() ? QString() : asideName(fileName);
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
    ReadPlainSettings(store, settings);

    settings.Language = store.GetText(SettingKeyOf(TSettingKey::Rule::Language));
    if (!settings.Language.isEmpty()) {
        try {
            language.SelectLanguage(settings.Language);
        } catch (const KesError &error) {
            result.Warnings << error.message();
            settings.Language.clear();
        }
    }
    result.LanguageChoiceNeeded = settings.Language.isEmpty();

    try {
        settings.CustomRanges.FromText(store.GetText(SettingKeyOf(TSettingKey::Rule::CustomRanges)));
    } catch (const KesError &error) {
        result.Warnings << error.message();
        settings.CustomRanges.Clear();
    }
    loadPassword(settings, result);

    settings.MACDelimiter = readMACDelimiter(store);

    cache.Clear();
    m_unreadTimes.clear();
    ReadDeviceCache(store, cache, &result, &m_unreadTimes);

    m_languageAtSync = language.CurrentLanguage();
    m_base = {settings, settings.Language, cache};
    m_stamp = stampOf(fileName);
    return result;
}

void TSettingsFile::loadPassword(TSettings &settings, TLoadResult &result)
{
    const QString inFile = m_store.GetText(SettingKeyOf(TSettingKey::Rule::MailPassword));
    if (!inFile.isEmpty()) {
        m_password = inFile;
        m_passwordInStore = false;
        m_passwordMustMove = true;
        settings.MailPassword = inFile;
        return;
    }
    m_passwordMustMove = false;
    QString secret;
    switch (m_passwords->Read(passwordKey(), &secret)) {
    case TPasswordStore::Status::Ok:
        m_password = secret;
        m_passwordInStore = true;
        break;
    case TPasswordStore::Status::NotFound:
        m_password.clear();
        m_passwordInStore = true;
        break;
    case TPasswordStore::Status::Unavailable:
        // Whatever the store may hold stays there; nothing is removed while it cannot be asked.
        m_password.clear();
        m_passwordInStore = false;
        result.PasswordStoreUnavailable = true;
        if (settings.EnableMail && !settings.MailUserName.isEmpty()) {
            result.Warnings << FormatText(
                Translate(QStringLiteral("The e-mail password could not be read from "
                                         "the desktop's password store (%s).")),
                {m_passwords->LastError()});
        }
        break;
    }
    settings.MailPassword = m_password;
}

QString TSettingsFile::savePassword(const QString &password)
{
    if (password != m_password || m_passwordMustMove) {
        const TPasswordStore::Status status = password.isEmpty()
                                                  ? m_passwords->Remove(passwordKey())
                                                  : m_passwords->Write(passwordKey(), password);
        m_password = password;
        m_passwordInStore = status != TPasswordStore::Status::Unavailable;
        m_passwordMustMove = false;
    }
    return m_passwordInStore ? QString() : m_password;
}

bool TSettingsFile::PasswordInFile() const
{
    return !m_passwordInStore && !m_password.isEmpty();
}

TSettingsFile::TFileStamp TSettingsFile::stampOf(const QString &fileName)
{
    struct stat info = {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return {};
    return {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Reads the file as another writer left it and joins its changes with mine.  A file that is gone
// or no longer reads gives nothing to join: this writer's content replaces it.
bool TSettingsFile::mergeFromDisk(TSettingsState &mine)
{
    const QString fileName = m_store.FileName();
    TXMLConfig disk;
    disk.SetLocale(m_store.DateTimeFormat().Locale());
    if (!QFileInfo::exists(fileName))
        return false;
    try {
        disk.Open(fileName);
    } catch (const KesError &) {
        return false;
    }
    TSettingsState theirs;
    ReadPlainSettings(disk, theirs.Settings);
    theirs.Language = disk.GetText(SettingKeyOf(TSettingKey::Rule::Language));
    try {
        theirs.Settings.CustomRanges.FromText(disk.GetText(SettingKeyOf(TSettingKey::Rule::CustomRanges)));
    } catch (const KesError &) {
        theirs.Settings.CustomRanges = m_base.Settings.CustomRanges; // counts as unchanged
    }
    // The password is in the file only where no secret store took it.
    const QString password = disk.GetText(SettingKeyOf(TSettingKey::Rule::MailPassword));
    theirs.Settings.MailPassword = password.isEmpty() ? m_base.Settings.MailPassword : password;
    theirs.Settings.MACDelimiter = readMACDelimiter(disk);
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
    const TSettingsLock lock(m_store.FileName());
    // The language counts as changed here only when this side chose another since it last
    // read or wrote the file.
    const QString current = language.CurrentLanguage();
    TSettingsState mine{settings, current != m_languageAtSync ? current : m_base.Language, cache};
    m_lastSaveJoined = false;
    if (!m_store.ReadOnly() && stampOf(m_store.FileName()) != m_stamp) {
        m_lastSaveJoined = mergeFromDisk(mine);
        settings = mine.Settings;
        cache = mine.Cache;
    }

    TXMLConfig &store = m_store;
    for (const TSettingKey &entry : SettingKeys()) {
        if (!entry.Special) {
            WritePlainSetting(store, entry, settings);
            continue;
        }
        switch (*entry.Special) {
        case TSettingKey::Rule::Language:
            store.SetText(entry.Key, mine.Language);
            break;
        case TSettingKey::Rule::CustomRanges:
            store.SetText(entry.Key, settings.CustomRanges.ToText());
            break;
        case TSettingKey::Rule::MailPassword:
            store.SetText(entry.Key, savePassword(settings.MailPassword));
            break;
        case TSettingKey::Rule::MACDelimiter:
            store.SetText(entry.Key,
                          settings.MACDelimiter.isNull() ? QString() : QString(settings.MACDelimiter));
            break;
        }
    }
    WriteDeviceCache(store, cache, &m_unreadTimes);
    store.Flush();
    m_base = std::move(mine);
    m_languageAtSync = current;
    m_stamp = stampOf(m_store.FileName());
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
        const auto kept = unread ? unread->constFind(item.HWAddr) : TUnreadTimes::const_iterator();
        if (unread && kept != unread->cend() && kept->StandIn == item.LastSeen)
            store.SetText(itemKey(i, "LastSeen"), kept->Text);
        else
            store.SetDateTime(itemKey(i, "LastSeen"), item.LastSeen);
    }
}
