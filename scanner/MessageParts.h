#pragma once
// What one forward reading of a message file gives the scan's passes (MessageReader fills it): the
// message's own header, its MIME structure as delimiter entries of up to three boundaries, the header
// of the part behind every entry, and the marks the passes look for in the whole file. Each header is
// kept as the lines a reader would read from its start, so that every rule sees them as they stand;
// the header's fields, folded lines joined, are made from them when a rule asks.
//
// Lines are read as the scan reads text: a CR right before the LF dropped, cut at the first NUL, a
// line longer than LineReader::kLineMax cut to that many bytes (its positions stay those of the whole
// line).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

class MessageParts
{
public:
    // Level lists always there, whether or not a boundary fills them; a message may have more.
    static constexpr int kLevelsAlwaysListed = 3;
    // Header lines kept for one message, all headers together; a header beyond it is kept in part.
    static constexpr size_t kMaxHeaderBytes = 16 << 20;

    struct Line
    {
        std::string_view text;
        quint64 start;
        quint64 end; // the read position after the line
        bool last;   // the file's last line
    };

    // A header: the lines from `start` down to and including the first blank line, or to the file's end.
    struct Header
    {
        quint64 start = 0;
        quint64 end = 0; // the read position after its last line
        int first = 0;   // index of its first kept line
        int count = 0;
        bool whole = true; // every line is kept
    };

    // A header field: its first line and the folded lines after it.
    struct Field
    {
        std::string_view name; // as written, before the colon
        QByteArray text;       // the whole field as written: name, colon, value, folded lines joined
        int firstLine = 0;     // within the header
        int lineCount = 0;
        // Whether the name is this one in any case.
        bool is(std::string_view lowerName) const;
        // A parameter of the value by the MIME parameter rules (MimeText.h); null when absent.
        QByteArray parameter(const QByteArray& parameterName) const;
        QString extendedParameter(const QByteArray& parameterName) const;
    };

    // Reads a header's lines one by one as a reader positioned at its start would give them.
    class Lines
    {
    public:
        // The next line; empty past the header's end. pos(), lineStart() and atEnd() are then those a
        // reader would give: at the file's end, or where the header's kept lines end.
        std::string_view next();
        quint64 pos() const { return m_pos; }
        quint64 lineStart() const { return m_lineStart; }
        bool atEnd() const { return m_atEnd; }
        quint64 start() const { return m_header ? m_header->start : m_pos; }

    private:
        friend class MessageParts;
        const MessageParts* m_parts = nullptr;
        const Header* m_header = nullptr;
        int m_next = 0;
        quint64 m_pos = 0;
        quint64 m_lineStart = 0;
        bool m_atEnd = false;
    };

    // Reads a header's lines one field at a time in file order: a line with the folded lines after
    // it. A line that is no field (the byte count, a line of data, the blank line) comes the same way,
    // with any folded lines after it; folded lines before the first line are passed over.
    class Fields
    {
    public:
        // The next field or other line; false past the header's last kept line.
        bool next();
        // Its first line (IsHeaderFieldLine tells a field), and where that starts.
        std::string_view line() const { return m_line; }
        quint64 lineStart() const { return m_lineStart; }
        // The whole field as written, folded lines joined (each while the text is under kMaxFieldBytes).
        QByteArray text() const;
        // Within the header: the index of its first line, and its number of lines.
        int firstLine() const { return m_first; }
        int lineCount() const { return m_count; }
        // Where the header ends: the read position after its last line.
        quint64 end() const { return m_end; }

    private:
        friend class MessageParts;
        const MessageParts* m_parts = nullptr;
        const Header* m_header = nullptr;
        int m_next = 0;
        int m_first = 0;
        int m_count = 0;
        std::string_view m_line;
        quint64 m_lineStart = 0;
        quint64 m_end = 0;
    };

    void clear();

    // The header read from a position the reading kept one for (0, and every delimiter entry); from
    // any other position an empty header that ends there.
    Lines headerAt(quint64 start) const;
    // The same header, field by field.
    Fields fieldsAt(quint64 start) const;
    const Header* findHeader(quint64 start) const;
    Line line(const Header& header, int i) const;
    // The header's fields in file order; lines before the first field line and after the last are
    // not fields (the byte-count line, the blank line).
    QList<Field> fieldsOf(const Header& header) const;

    // The file's size as fstat gave it when the reading began.
    quint64 size = 0;
    // The file's first line (the byte count) as LineReader::readPiece gives it, and the read position after it.
    QByteArray firstLine;
    quint64 afterFirstLine = 0;

    // The structure: the multipart boundaries in file order (their index is the level), and for
    // each, the read position after every delimiter line, then the closing delimiter or the
    // property-list line, then the end of the file when the walk reached it; with the bytes each
    // line occupies. The level lists number at least kLevelsAlwaysListed.
    QStringList listOfBoundary;
    // For each boundary: the subtype of the multipart that declared it, in lower case ("mixed").
    QList<QByteArray> multipartSubtype;
    std::vector<QList<quint64>> listOfDelimPos = std::vector<QList<quint64>>(kLevelsAlwaysListed);
    std::vector<QList<quint32>> listOfDelimLen = std::vector<QList<quint32>>(kLevelsAlwaysListed);
    // For each entry: its line starts with "--", the boundary and "--" (a closing delimiter).
    std::vector<QList<bool>> closingEntry = std::vector<QList<bool>>(kLevelsAlwaysListed);
    // The number of levels the passes walk: the level lists from 0 that hold entries, when no list
    // after them does; 0 for a message without usable levels.
    int levelCount() const;
    // Level lists up to level k, empty ones added.
    void listLevel(int k);

    // The read position after every line that starts with the part-file marker, in file order.
    QList<quint64> partMarkerPos;
    // The offset of every property-list declaration in the file, in file order.
    QList<quint64> declarationPos;

private:
    friend class MessageReader;
    // The headers being read, for MessageReader: every header still open ends at the same blank line
    // (or the file's end), so they are the last ones of m_headers.
    void openHeader(quint64 start);
    bool anyHeaderOpen() const { return m_firstOpen < m_headers.size(); }
    // A line read while a header is open; a blank line or the file's last closes them.
    void keepHeaderLine(std::string_view text, quint64 start, quint64 end, bool last);
    void closeHeaders(quint64 end, bool whole);

    struct KeptLine
    {
        quint32 at; // in m_text
        quint32 size;
        quint64 start;
        quint64 end;
        bool last;
    };
    std::string m_text;
    std::vector<KeptLine> m_lines;
    std::vector<Header> m_headers; // by start
    size_t m_firstOpen = 0;
    size_t m_kept = 0;       // bytes kept, with what each line costs beside its text
    bool m_exceeded = false; // kMaxHeaderBytes reached: no more lines are kept
};
