#include "SettingsFile.h"

#include "config/KeychainPasswordStore.h"
#include "lang/KesError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString colWidthKey(int column)
{
    return QStringLiteral("View/ColWidth") + QString::number(column);
}

void setOptional(TXMLConfig &store, const QString &key, const std::optional<int> &value)
{
    if (value)
        store.SetInteger(key, *value);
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
        const QString aside = asideName(fileName);
        if (QFile::rename(fileName, aside)) {
            result.BrokenFileKeptAs = aside;
            result.Warnings << FormatText(
                Translate(QStringLiteral("The settings file could not be read (%s). It "
                                         "was kept as %s, and the program starts from "
                                         "the default settings.")),
                {error.message(), aside});
        } else {
            // Never write over a file that could be neither read nor moved.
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
    settings.RescanFreq = store.GetInteger(QStringLiteral("General/RescanFreq"), 30);
    settings.NextRescan = store.GetDateTime(QStringLiteral("General/NextRescan"), 0);
    settings.IfName = store.GetText(QStringLiteral("General/IfName"));
    settings.MaxThreads = store.GetInteger(QStringLiteral("General/MaxThreads"), 16);
    settings.MinToTray = store.GetBoolean(QStringLiteral("General/MinToTray"), false);
    settings.SortColumn = store.GetInteger(QStringLiteral("General/SortColumn"), 0);
    settings.SortDesc = store.GetBoolean(QStringLiteral("General/SortDesc"), false);
    settings.SoundAlert = store.GetText(QStringLiteral("General/SoundAlert"));
    settings.DevManSortColumn = store.GetInteger(QStringLiteral("DevMan/SortColumn"), 0);
    settings.DevManSortDesc = store.GetBoolean(QStringLiteral("DevMan/SortDesc"), false);

    settings.Language = store.GetText(QStringLiteral("General/Language"));
    if (!settings.Language.isEmpty()) {
        try {
            language.SelectLanguage(settings.Language);
        } catch (const KesError &error) {
            result.Warnings << error.message();
            settings.Language.clear();
        }
    }
    result.LanguageChoiceNeeded = settings.Language.isEmpty();

    settings.AutoUpdateEnabled = store.GetBoolean(QStringLiteral("AutoUpdate/Enabled"), true);
    settings.AutoUpdateChecked = store.GetDateTime(QStringLiteral("AutoUpdate/Checked"), 0);

    try {
        settings.CustomRanges.FromText(store.GetText(QStringLiteral("Advanced/CustRange")));
    } catch (const KesError &error) {
        result.Warnings << error.message();
        settings.CustomRanges.Clear();
    }
    settings.GetPageTitle = store.GetBoolean(QStringLiteral("Advanced/GetPageTitle"), false);
    settings.FastSweep = store.GetBoolean(QStringLiteral("Advanced/FastSweep"), false);
    settings.EnableMail = store.GetBoolean(QStringLiteral("Advanced/EnableMail"), false);
    settings.MailServer = store.GetText(QStringLiteral("Advanced/MailServer"));
    settings.Recipients = store.GetText(QStringLiteral("Advanced/Recipients"));
    settings.MailUserName = store.GetText(QStringLiteral("Advanced/MailUserName"));
    loadPassword(settings, result);
    settings.MailConnection = store.GetInteger(QStringLiteral("Advanced/MailConnection"), 0);

    const QString delimiter = store.GetText(QStringLiteral("View/MACDelim"), QStringLiteral("-"));
    const QChar first = delimiter.isEmpty() ? QChar() : delimiter[0];
    settings.MACDelimiter = (first == QLatin1Char('-') || first == QLatin1Char(':')) ? first : QChar();

    for (int column = 0; column < TListColumns::ColumnCount; ++column)
        settings.ColWidth[column] = store.GetOptionalInteger(colWidthKey(column));

    settings.WindowLeft = store.GetOptionalInteger(QStringLiteral("Window/Left"));
    settings.WindowTop = store.GetOptionalInteger(QStringLiteral("Window/Top"));
    settings.WindowWidth = store.GetOptionalInteger(QStringLiteral("Window/Width"));
    settings.WindowHeight = store.GetOptionalInteger(QStringLiteral("Window/Height"));
    settings.WindowMaximized = store.GetBoolean(QStringLiteral("Window/Maximized"), false);

    cache.Clear();
    ReadDeviceCache(store, cache, &result);
    return result;
}

void TSettingsFile::loadPassword(TSettings &settings, TLoadResult &result)
{
    const QString inFile = m_store.GetText(QStringLiteral("Advanced/MailPassword"));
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

void TSettingsFile::SaveSettings(const TSettings &settings, const TDeviceList &cache,
                                 const TLanguage &language)
{
    TXMLConfig &store = m_store;
    store.SetInteger(QStringLiteral("General/RescanFreq"), settings.RescanFreq);
    store.SetDateTime(QStringLiteral("General/NextRescan"), settings.NextRescan);
    store.SetText(QStringLiteral("General/IfName"), settings.IfName);
    store.SetInteger(QStringLiteral("General/MaxThreads"), settings.MaxThreads);
    store.SetBoolean(QStringLiteral("General/MinToTray"), settings.MinToTray);
    store.SetInteger(QStringLiteral("General/SortColumn"), settings.SortColumn);
    store.SetBoolean(QStringLiteral("General/SortDesc"), settings.SortDesc);
    store.SetText(QStringLiteral("General/SoundAlert"), settings.SoundAlert);
    store.SetInteger(QStringLiteral("DevMan/SortColumn"), settings.DevManSortColumn);
    store.SetBoolean(QStringLiteral("DevMan/SortDesc"), settings.DevManSortDesc);
    store.SetText(QStringLiteral("General/Language"), language.CurrentLanguage());
    for (int column = 0; column < TListColumns::ColumnCount; ++column)
        setOptional(store, colWidthKey(column), settings.ColWidth[column]);
    setOptional(store, QStringLiteral("Window/Left"), settings.WindowLeft);
    setOptional(store, QStringLiteral("Window/Top"), settings.WindowTop);
    setOptional(store, QStringLiteral("Window/Width"), settings.WindowWidth);
    setOptional(store, QStringLiteral("Window/Height"), settings.WindowHeight);
    store.SetBoolean(QStringLiteral("Window/Maximized"), settings.WindowMaximized);
    store.SetBoolean(QStringLiteral("AutoUpdate/Enabled"), settings.AutoUpdateEnabled);
    store.SetDateTime(QStringLiteral("AutoUpdate/Checked"), settings.AutoUpdateChecked);
    store.SetText(QStringLiteral("Advanced/CustRange"), settings.CustomRanges.ToText());
    store.SetBoolean(QStringLiteral("Advanced/GetPageTitle"), settings.GetPageTitle);
    store.SetBoolean(QStringLiteral("Advanced/FastSweep"), settings.FastSweep);
    store.SetBoolean(QStringLiteral("Advanced/EnableMail"), settings.EnableMail);
    store.SetText(QStringLiteral("Advanced/MailServer"), settings.MailServer);
    store.SetText(QStringLiteral("Advanced/Recipients"), settings.Recipients);
    store.SetText(QStringLiteral("Advanced/MailUserName"), settings.MailUserName);
    store.SetText(QStringLiteral("Advanced/MailPassword"), savePassword(settings.MailPassword));
    store.SetInteger(QStringLiteral("Advanced/MailConnection"), settings.MailConnection);
    store.SetText(QStringLiteral("View/MACDelim"),
                  settings.MACDelimiter.isNull() ? QString() : QString(settings.MACDelimiter));
    WriteDeviceCache(store, cache);
    store.Flush();
}

void ReadDeviceCache(const TXMLConfig &store, TDeviceList &cache, TLoadResult *result)
{
    const int stored = store.GetInteger(QStringLiteral("Cache/Count"), 0);
    const qsizetype bound =
        qsizetype(store.ChildElementCount(QStringLiteral("Cache"))) + TSettingsFile::CacheCountMargin;
    const qsizetype count = std::min<qsizetype>(std::max(stored, 0), bound);
    cache.Reserve(cache.Count() + count);
    for (qsizetype i = 0; i < count; ++i) {
        TDeviceItem item;
        item.Known = store.GetBoolean(itemKey(i, "Known"), false);
        item.HWAddr = ParseHWAddr(store.GetText(itemKey(i, "HWAddr")));
        item.Comment = store.GetText(itemKey(i, "Comment"));
        const std::optional<TDateTime> lastSeen = store.GetDateTime(itemKey(i, "LastSeen"));
        item.LastSeen = lastSeen ? *lastSeen : Now();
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

void WriteDeviceCache(TXMLConfig &store, const TDeviceList &cache)
{
    store.SetInteger(QStringLiteral("Cache/Count"), int(cache.Count()));
    for (qsizetype i = 0; i < cache.Count(); ++i) {
        const TDeviceItem &item = cache[i];
        store.SetBoolean(itemKey(i, "Known"), item.Known);
        store.SetText(itemKey(i, "HWAddr"), FormatHWAddr(item.HWAddr));
        store.SetText(itemKey(i, "Comment"), item.Comment);
        store.SetDateTime(itemKey(i, "LastSeen"), item.LastSeen);
    }
}
