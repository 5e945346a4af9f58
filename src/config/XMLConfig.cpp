/*
 * Holds an XML settings file as a tree of nodes, so that a rewrite gives back the file with only
 * changed values differing. Open checks the file on disk and reads it, then hands the bytes to
 * parse. parse builds the tree, rejects deep nesting, long values, entity declarations and a wrong
 * root, and then calls indexChildren to map each slash-separated element path to its first
 * element. Getters split a key into an element path and an attribute name and look the element up
 * in that map. Setters create missing elements and mark the document changed only on a real
 * change, and Flush writes ToByteArray's output atomically.
 */
#include "XMLConfig.h"
#include "config/AtomicFile.h"

#include "config/StoredDateTime.h"

#include "lang/KesError.h"
#include "lang/LangClass.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// One node of the tree; each element owns its children through unique_ptr, so replacing the root
// frees the whole document.
struct TXMLConfig::Node
{
    enum class Kind
    {
        Element,
        Text,
        CData,
        Comment,
        ProcessingInstruction,
        EntityReference,
        DocumentType
    };

    Kind kind = Kind::Element;
    QString name; // element name, processing-instruction target, entity name
    QString text; // text, comment, processing-instruction data, document type declaration
    QList<std::pair<QString, QString>> attributes; // in document order
    std::vector<std::unique_ptr<Node>> children;

    // Searches in document order and returns the first attribute of that name, or null; the
    // pointer lasts only until the attribute list changes.
    const QString *attribute(const QString &attributeName) const
    {
        for (const auto &[key, value] : attributes) {
            if (key == attributeName)
                return &value;
        }
        return nullptr;
    }
};

namespace {

using Node = TXMLConfig::Node;

const QString rootName = QStringLiteral("CONFIG");

// Splits at the last slash: "General/RescanFreq" gives path "General" and name "RescanFreq", while
// "Version" gives -1 from lastIndexOf, an empty path (the root) and, through mid(0), the whole key
// as the name.
void splitKey(const QString &key, QString *path, QString *name)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    *path = slash < 0 ? QString() : key.left(slash);
    *name = key.mid(slash + 1);
}

// The Char ranges of XML 1.0; xmlSafe calls it on single UTF-16 units, so the range from 0x10000
// is never met there, and xmlSafe keeps valid surrogate pairs by itself.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters that XML 1.0 cannot hold.
QString xmlSafe(const QString &text)
{
    // The first pass returns the text unchanged when nothing needs removing; any surrogate, even
    // one of a valid pair, sends the text to the slower pass, which tells pairs from lone halves.
    bool clean = true;
    for (const QChar c : text) {
        if (c.isSurrogate() || !isXmlChar(c.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            out += c;
        }
    }
    return out;
}

std::unique_ptr<Node> makeNode(Node::Kind kind, const QString &name = QString(),
                               const QString &text = QString())
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->name = name;
    node->text = text;
    return node;
}

// Writes a node and, for an element, its whole subtree in order, one case for each kind that parse
// records.
void writeNode(QXmlStreamWriter &writer, const Node &node)
{
    switch (node.kind) {
    case Node::Kind::Element:
        writer.writeStartElement(node.name);
        for (const auto &[name, value] : node.attributes)
            writer.writeAttribute(name, value);
        for (const auto &child : node.children)
            writeNode(writer, *child);
        writer.writeEndElement();
        break;
    case Node::Kind::Text:
        writer.writeCharacters(node.text);
        break;
    case Node::Kind::CData:
        writer.writeCDATA(node.text);
        break;
    case Node::Kind::Comment:
        writer.writeComment(node.text);
        break;
    case Node::Kind::ProcessingInstruction:
        writer.writeProcessingInstruction(node.name, node.text);
        break;
    case Node::Kind::EntityReference:
        writer.writeEntityReference(node.name);
        break;
    case Node::Kind::DocumentType:
        writer.writeDTD(node.text);
        break;
    }
}

} // namespace

TXMLConfig::TXMLConfig()
{
    reset();
}

TXMLConfig::~TXMLConfig() = default;

// Goes back to a lone CONFIG element; the index is cleared because its pointers lead into the tree
// that replacing m_root has just freed. File name, identity, locale and the read-only mark stay as
// they are.
void TXMLConfig::reset()
{
    m_prolog.clear();
    m_epilog.clear();
    m_root = makeNode(Node::Kind::Element, rootName);
    m_elements.clear();
    m_modified = false;
}

// Swaps member by member, so each tree moves with its own index and the node pointers stay valid
// for the document that now holds them.
void TXMLConfig::Swap(TXMLConfig &other)
{
    std::swap(m_fileName, other.m_fileName);
    std::swap(m_prolog, other.m_prolog);
    std::swap(m_root, other.m_root);
    std::swap(m_epilog, other.m_epilog);
    std::swap(m_elements, other.m_elements);
    std::swap(m_dateTimeFormat, other.m_dateTimeFormat);
    std::swap(m_modified, other.m_modified);
    std::swap(m_readOnly, other.m_readOnly);
    std::swap(m_identity, other.m_identity);
}

void TXMLConfig::Create(const QString &fileName)
{
    m_fileName = fileName;
    // Cleared so that Identity() reports no file until Flush writes one.
    m_identity = {};
    reset();
}

namespace {

TFileIdentity identityOf(const struct stat &info)
{
    // Device and inode tell which file it is; size and the modification time in nanoseconds
    // (seconds times 10^9 plus the nanosecond part) tell whether it was rewritten in place.
    return {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

TFileIdentity TXMLConfig::IdentityOf(const QString &fileName)
{
    struct stat info = {};
    // An empty name or a failed stat gives the default identity, all -1, which is the same as for
    // a missing file.
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return {};
    return identityOf(info);
}

void TXMLConfig::Open(const QString &fileName)
{
    m_fileName = fileName;
    // Everything is cleared and reset first, so each throw below leaves an empty document under
    // the new file name.
    m_unreadable = false;
    m_identity = {};
    reset();
    const auto cannotRead = [&fileName](const QString &reason) {
        return KesError(FormatText(Translate(QStringLiteral("Cannot read %s: %s")), {fileName, reason}));
    };
    const auto notRegular = [&] {
        return cannotRead(Translate(QStringLiteral("not a regular file")));
    };
    QFile file(fileName);
    struct stat info = {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0) {
        // A missing file, or a path through something that is not a folder, is no error: the empty
        // document stands and the identity stays none.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        // Whether the file is there cannot even be told (a folder without access).
        m_unreadable = true;
        throw cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Stays set until the bytes are in, so any throw from here up to the end of the read reports
    // the file as unreadable rather than malformed.
    m_unreadable = true;
    // A FIFO would block the open, a device would be read without end.
    if (!S_ISREG(info.st_mode))
        throw notRegular();
    if (!file.open(QIODevice::ReadOnly))
        throw cannotRead(file.errorString());
    // The identity of what is read, taken before reading: a write by another program from now
    // on shows as a change.
    if (::fstat(file.handle(), &info) != 0)
        throw cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
    // Checked again on the open descriptor, because the path may have named another file between
    // stat and open.
    if (!S_ISREG(info.st_mode))
        throw notRegular();
    const TFileIdentity identity = identityOf(info);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotRead(file.errorString());
    // Cleared before parsing, so a parse error leaves Unreadable() false and counts as malformed.
    m_unreadable = false;
    try {
        parse(content);
    } catch (...) {
        // parse may already have put prolog or epilog nodes into the members, so they are cleared
        // before the error passes on.
        reset();
        throw;
    }
    // Set only after a successful parse, so a failed Open leaves no identity.
    m_identity = identity;
}

void TXMLConfig::parse(const QByteArray &content)
{
    // The root is built in a local and installed only at the end, so a malformed file never
    // replaces m_root.
    QXmlStreamReader reader(content);
    reader.setNamespaceProcessing(false); // names and xmlns attributes are kept as written
    std::unique_ptr<Node> root;
    std::vector<Node *> open; // the elements being read, innermost last
    // Puts a node that is not an element under the innermost open element, or into the prolog
    // before the root is seen, or into the epilog after it.
    const auto place = [&](std::unique_ptr<Node> node) {
        if (!open.empty())
            open.back()->children.push_back(std::move(node));
        else if (root)
            m_epilog.push_back(std::move(node));
        else
            m_prolog.push_back(std::move(node));
    };

    // Builds the error with the reader's line and column at the moment it is thrown.
    const auto malformed = [&](const QString &reason) {
        return KesError(FormatText(Translate(QStringLiteral("%s: %s at line %d, column %d")),
                                   {m_fileName, reason, QString::number(reader.lineNumber()),
                                    QString::number(reader.columnNumber())}));
    };
    const auto wrongRoot = [this] {
        return KesError(
            FormatText(Translate(QStringLiteral("Cannot read %s: %s")),
                       {m_fileName, Translate(QStringLiteral("XML file has wrong root element name"))}));
    };
    // Throws for a text or attribute value over MaxValueLength; the check runs on the reader's
    // view before anything is copied into a node.
    const auto bounded = [&](QStringView value) {
        if (value.size() > MaxValueLength)
            throw malformed(Translate(QStringLiteral("Value too long.")));
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto element = makeNode(Node::Kind::Element, reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            element->attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute &attribute : attributes) {
                bounded(attribute.value());
                element->attributes.append(
                    {attribute.qualifiedName().toString(), attribute.value().toString()});
            }
            // The raw pointer stays valid after the unique_ptr moves into the tree, because moving
            // the owner does not move the node.
            Node *raw = element.get();
            // open holds the root and every ancestor, so its size here equals the new element's
            // level below the root: level 64 passes with size 64, and level 65 throws.
            if (open.size() > MaxDepth)
                throw malformed(Translate(QStringLiteral("Elements nested too deeply.")));
            if (open.empty()) {
                if (root) // a second top-level element; the reader reports it first
                    throw malformed(
                        QCoreApplication::translate("QXmlStream", "Extra content at end of document."));
                // The first top-level element is the root; any other name is refused before
                // anything below it is read.
                if (raw->name != rootName)
                    throw wrongRoot();
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // Closes the innermost open element; the nodes that follow go to its parent, or to the
            // epilog once the root has closed.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // The length bound runs before the whitespace test, so it covers blank runs and CDATA
            // as well.
            bounded(reader.text());
            // Whitespace between elements carries no meaning; the writer indents afresh.
            if (reader.isCDATA())
                place(makeNode(Node::Kind::CData, QString(), reader.text().toString()));
            else if (!reader.isWhitespace())
                place(makeNode(Node::Kind::Text, QString(), reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            place(makeNode(Node::Kind::Comment, QString(), reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            place(makeNode(Node::Kind::ProcessingInstruction, reader.processingInstructionTarget().toString(),
                           reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::EntityReference:
            place(makeNode(Node::Kind::EntityReference, reader.name().toString()));
            break;
        case QXmlStreamReader::DTD:
            // A settings file needs no entity; a declared one could expand a small file into
            // gigabytes.
            if (!reader.entityDeclarations().isEmpty())
                throw malformed(Translate(QStringLiteral("Entity declarations are not allowed.")));
            // The reader's text keeps the blanks before the declaration; the writer puts its own
            // line break there, so kept blanks would add a line at every save.
            place(makeNode(Node::Kind::DocumentType, QString(), reader.text().trimmed().toString()));
            break;
        default: // the XML declaration (always written afresh as UTF-8), the document's end
            break;
        }
    }
    // Reports the reader's own error with the position where reading stopped.
    if (reader.hasError())
        throw malformed(reader.errorString());
    if (!root) // not reached: the reader reports a document without an element
        throw wrongRoot();
    // The index is built from the installed root; the empty parent path makes each of the root's
    // children a key of one name.
    m_root = std::move(root);
    indexChildren(m_root.get(), QString());
}

// Walks depth first over elements only and builds each path from its parent's, so <General><Sub>
// gives "General" and "General/Sub". A later twin is skipped together with its whole subtree, so
// its descendants get no keys either.
void TXMLConfig::indexChildren(Node *parent, const QString &parentPath)
{
    for (const auto &child : parent->children) {
        if (child->kind != Node::Kind::Element)
            continue;
        const QString path = parentPath.isEmpty() ? child->name : parentPath + QLatin1Char('/') + child->name;
        if (m_elements.contains(path))
            continue; // a later twin is never reached by a key
        m_elements.insert(path, child.get());
        indexChildren(child.get(), path);
    }
}

TXMLConfig::Node *TXMLConfig::findElement(const QString &path) const
{
    // An empty path is the root itself; any other path is looked up in the index and gives null
    // when absent.
    if (path.isEmpty())
        return m_root.get();
    return m_elements.value(path);
}

// Creates missing ancestors first by recursion, each appended after its siblings and indexed:
// "Cache/Item3" on a document without Cache adds <Cache> under the root and then <Item3> inside
// it. Creating an element marks the document changed, even before any attribute is set.
TXMLConfig::Node *TXMLConfig::ensureElement(const QString &path)
{
    if (Node *element = findElement(path))
        return element;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    Node *parent = slash < 0 ? m_root.get() : ensureElement(path.left(slash));
    parent->children.push_back(makeNode(Node::Kind::Element, path.mid(slash + 1)));
    Node *element = parent->children.back().get();
    m_elements.insert(path, element);
    m_modified = true;
    return element;
}

bool TXMLConfig::HasKey(const QString &key) const
{
    QString path;
    QString name;
    splitKey(key, &path, &name);
    const Node *element = findElement(path);
    // True for an attribute that is present, even when its value is empty.
    return element && element->attribute(name);
}

QString TXMLConfig::GetText(const QString &key, const QString &defaultValue) const
{
    QString path;
    QString name;
    splitKey(key, &path, &name);
    const Node *element = findElement(path);
    const QString *value = element ? element->attribute(name) : nullptr;
    return value ? *value : defaultValue;
}

std::optional<int> TXMLConfig::GetOptionalInteger(const QString &key) const
{
    if (!HasKey(key))
        return std::nullopt;
    bool ok = false;
    // toInt fails on text that is not a whole decimal int, such as "12abc" or a number out of int
    // range, and the result is then nothing.
    const int value = GetText(key).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

int TXMLConfig::GetInteger(const QString &key, int defaultValue) const
{
    return GetOptionalInteger(key).value_or(defaultValue);
}

bool TXMLConfig::GetBoolean(const QString &key, bool defaultValue) const
{
    const QString text = GetText(key);
    // Any other text, a missing key included (its empty default), gives defaultValue: "TRUE" and
    // "false" are read, "1" and "yes" are not.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

std::optional<TDateTime> TXMLConfig::GetDateTime(const QString &key) const
{
    if (!HasKey(key))
        return std::nullopt;
    const QString text = GetText(key);
    // The stored ISO form is tried first; the regional form is tried only when that fails.
    if (const std::optional<TDateTime> stored = ParseStoredDateTime(text))
        return stored;
    return m_dateTimeFormat.Parse(text); // the regional form of files written before
}

TDateTime TXMLConfig::GetDateTime(const QString &key, TDateTime defaultValue) const
{
    return GetDateTime(key).value_or(defaultValue);
}

void TXMLConfig::SetText(const QString &key, const QString &value)
{
    QString path;
    QString name;
    splitKey(key, &path, &name);
    // The value is cleaned before the comparison, so a value that differs only in dropped
    // characters does not mark the document changed.
    const QString text = xmlSafe(value);
    Node *element = ensureElement(path);
    // Only the first attribute of that name is compared and replaced; an existing attribute keeps
    // its place and a new one goes last.
    for (auto &[attributeName, attributeValue] : element->attributes) {
        if (attributeName == name) {
            if (attributeValue != text) {
                attributeValue = text;
                m_modified = true;
            }
            return;
        }
    }
    element->attributes.append({name, text});
    m_modified = true;
}

void TXMLConfig::SetInteger(const QString &key, int value)
{
    SetText(key, QString::number(value));
}

void TXMLConfig::SetBoolean(const QString &key, bool value)
{
    // Written capitalised; GetBoolean reads either case.
    SetText(key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TXMLConfig::SetDateTime(const QString &key, TDateTime value)
{
    SetText(key, FormatStoredDateTime(value));
}

int TXMLConfig::ChildElementCount(const QString &path) const
{
    const Node *element = findElement(path);
    if (!element)
        return 0;
    // Counts direct child elements, twins included; text, comments and other nodes are not
    // counted.
    int count = 0;
    for (const auto &child : element->children) {
        if (child->kind == Node::Kind::Element)
            ++count;
    }
    return count;
}

QByteArray TXMLConfig::ToByteArray() const
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    // Each element is indented by two spaces; writeEndDocument closes anything left open, and the
    // XML declaration is prepended by hand because parse never keeps the one it read.
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    for (const auto &node : m_prolog)
        writeNode(writer, *node);
    writeNode(writer, *m_root);
    for (const auto &node : m_epilog)
        writeNode(writer, *node);
    writer.writeEndDocument();
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + body;
}

void TXMLConfig::Flush()
{
    // An unchanged document is not written; fail throws, so each failed check ends the call with
    // the document still marked changed.
    if (!m_modified)
        return;
    const auto fail = [this](const QString &reason) {
        throw KesError(FormatText(Translate(QStringLiteral("Cannot write %s: %s")), {m_fileName, reason}));
    };
    // A document marked read-only is never written, whatever it holds.
    if (m_readOnly)
        fail(Translate(QStringLiteral("the file could not be read, so it is not replaced")));
    if (m_fileName.isEmpty())
        fail(Translate(QStringLiteral("no file name")));

    // The file holds the network inventory (and perhaps a password): owner only, also when a
    // copy or a backup left it with wider rights.
    const QString problem = WriteFileAtomically(m_fileName, ToByteArray(), true);
    if (!problem.isEmpty())
        fail(problem);
    // Cleared only after a successful write, and the identity is taken from the new file, so that
    // a later write by another program shows as a change.
    m_modified = false;
    m_identity = IdentityOf(m_fileName);
}
