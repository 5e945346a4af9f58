#pragma once

#include "config/DateTimeFormat.h"
#include "types/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Where a file stands on disk: another write replaces it (a new inode) or changes its size or
// modification time.  All -1 for no file.
struct TFileIdentity
{
    qint64 Device = -1, Inode = -1, Size = -1, ModifiedNs = -1;
    bool operator==(const TFileIdentity &) const = default;
};

// An XML settings document with root element "CONFIG".  A key is a path of names separated
// by "/": every name but the last is an element, one level per name, and the last is an
// attribute of the innermost element ("General/RescanFreq" is the attribute RescanFreq of
// <General> under <CONFIG>).  Where a parent holds two elements of one name the first is used.
//
// The document stays in memory from Open to the end, so whatever the program does not write
// (unknown keys, comments) is written back as it was.  Attributes keep their order and new
// ones follow, so a rewritten file differs only where values do.  Writing a value marks the
// document changed only when the text differs from what it held; Flush writes the file only
// then, atomically and durably, readable and writable by its owner only.
//
// Value encodings: texts as they are (an empty attribute is a value, a missing one gives the
// default); integers in decimal with a leading "-" for negatives; booleans "True"/"False",
// read in any letter case; date-times as ISO 8601 with the UTC offset (StoredDateTime.h), and
// the regional text of TDateTimeFormat that earlier files hold is still read.  A value that does not read as
// its type gives the default.
class TXMLConfig
{
public:
    TXMLConfig();
    ~TXMLConfig();
    TXMLConfig(const TXMLConfig &) = delete;
    TXMLConfig &operator=(const TXMLConfig &) = delete;

    // Elements nest at most this deep below the root; a deeper file counts as malformed, so
    // that loading it costs memory linear in its size and a bounded stack.
    static constexpr int MaxDepth = 64;
    // No one text or attribute value is longer; a longer one counts as malformed.  With no
    // entity declarations allowed (a file that declares one counts as malformed too), reading
    // costs memory linear in the file's size.
    static constexpr int MaxValueLength = 1024 * 1024;

    // Reads the file into a new document.  A missing file gives an empty document with the
    // root element.  Throws KesError, leaving an empty document, when the file cannot be read,
    // is not a regular file (a device, a FIFO, a folder: never opened), is not well-formed XML,
    // nests too deep, declares an entity, holds a value over MaxValueLength or its root element
    // is not "CONFIG"; the file name is kept.  Unreadable() then tells a file that could not be
    // read (access denied, an I/O error, not a regular file) from a malformed one.
    void Open(const QString &fileName);
    bool Unreadable() const { return m_unreadable; }
    // The file as Open read it (taken from the open descriptor before reading) or as Flush
    // wrote it; none after Create or for a missing file.
    const TFileIdentity &Identity() const { return m_identity; }
    // Where the file stands on disk now (following symbolic links).
    static TFileIdentity IdentityOf(const QString &fileName);
    // An empty document (root element only) to be written to fileName; nothing is read.
    void Create(const QString &fileName);
    QString FileName() const { return m_fileName; }
    // Exchanges the whole of two documents: content, file name, locale, marks.
    void Swap(TXMLConfig &other);

    // Writes the document to the file when it was changed, and clears the mark.  Throws
    // KesError with the file system's message when the file cannot be written; the previous
    // file is then left as it was and the document stays marked changed.
    void Flush();
    bool Modified() const { return m_modified; }
    // When set, Flush refuses to write (throws), e.g. to protect a file that could not be read.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // The locale of regional date-time texts read; the user's regional formats unless set.
    void SetLocale(const QLocale &locale) { m_dateTimeFormat = TDateTimeFormat(locale); }
    const TDateTimeFormat &DateTimeFormat() const { return m_dateTimeFormat; }

    bool HasKey(const QString &key) const;
    QString GetText(const QString &key, const QString &defaultValue = QString()) const;
    int GetInteger(const QString &key, int defaultValue) const;
    bool GetBoolean(const QString &key, bool defaultValue) const;
    // Nothing when the attribute is missing or does not parse.
    std::optional<TDateTime> GetDateTime(const QString &key) const;
    TDateTime GetDateTime(const QString &key, TDateTime defaultValue) const;
    // An integer value when the attribute is present and parses.
    std::optional<int> GetOptionalInteger(const QString &key) const;

    // Characters that XML 1.0 cannot hold (control characters other than tab, CR and LF; lone
    // surrogates) are left out of written texts, so that the file always reads back.
    void SetText(const QString &key, const QString &value);
    void SetInteger(const QString &key, int value);
    void SetBoolean(const QString &key, bool value);
    void SetDateTime(const QString &key, TDateTime value);

    // The number of child elements of the element at path ("Cache"), 0 when it is missing.
    int ChildElementCount(const QString &path) const;
    // Whether the element at path ("Cache/Item3") is there.
    bool HasElement(const QString &path) const { return findElement(path) != nullptr; }

    // The whole document as it would be written.
    QByteArray ToByteArray() const;

    struct Node; // one node of the document; defined in the source

private:
    void reset();
    void parse(const QByteArray &content);
    void indexChildren(Node *parent, const QString &parentPath);
    Node *findElement(const QString &path) const;
    Node *ensureElement(const QString &path);

    QString m_fileName;
    // Everything before and after the root element (comments, processing instructions, the
    // document type), and the root element with all below it.
    std::vector<std::unique_ptr<Node>> m_prolog;
    std::unique_ptr<Node> m_root;
    std::vector<std::unique_ptr<Node>> m_epilog;
    // First element of each path; the document is large (one element per cached device), so
    // keys are not looked up by walking sibling lists.
    QHash<QString, Node *> m_elements;
    TDateTimeFormat m_dateTimeFormat;
    TFileIdentity m_identity;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_unreadable = false;
};
