/*
 * Keeps the header lines of one message in a shared buffer and gives them back by file position.
 * During the reading, openHeader() starts a header, and a blank line or the file's last line
 * closes all the open ones at once, so headers may share lines. Afterwards findHeader() looks up a
 * start position, and Lines and Fields walk the kept lines from there. The views they give out
 * point into m_text and hold only until clear() or another kept line.
 */
#include "MessageParts.h"
#include "ByteText.h"
#include "MimeText.h"
#include <algorithm>

namespace {

// Empties a list and keeps its storage for the next message.
template <typename T>
void Empty(QList<T>& list)
{
    if (!list.isEmpty())
        list.erase(list.begin(), list.end());
}

} // namespace

void MessageParts::clear()
{
    size = 0;
    firstLine.clear();
    afterFirstLine = 0;
    Empty(listOfBoundary);
    Empty(multipartSubtype);
    // Levels an earlier message added beyond the third go here; left in place, their entries would
    // count in levelCount().
    listOfDelimPos.resize(kLevelsAlwaysListed);
    listOfDelimLen.resize(kLevelsAlwaysListed);
    closingEntry.resize(kLevelsAlwaysListed);
    for (int k = 0; k < kLevelsAlwaysListed; ++k) {
        Empty(listOfDelimPos[k]);
        Empty(listOfDelimLen[k]);
        Empty(closingEntry[k]);
    }
    Empty(partMarkerPos);
    Empty(declarationPos);
    // The room of the header storage serves the next message, unless a large header took it.
    if (m_text.capacity() > (1u << 20))
        std::string().swap(m_text);
    m_text.clear();
    m_lines.clear();
    m_headers.clear();
    // Goes back together with m_headers: with a leftover 5, the next message's first header would
    // look closed and its lines would not be kept.
    m_firstOpen = 0;
    m_kept = 0;
    m_exceeded = false;
}

void MessageParts::openHeader(quint64 start)
{
    // Two levels with the same boundary add an entry at one position; a single header serves both,
    // and the starts stay distinct for findHeader().
    if (!m_headers.empty() && m_headers.back().start == start)
        return;
    Header h;
    h.start = h.end = start;
    h.first = int(m_lines.size());
    m_headers.push_back(h);
}

void MessageParts::keepHeaderLine(std::string_view text, quint64 start, quint64 end, bool last)
{
    // Counting the index entry too lets many tiny lines reach the limit. Once it is reached no
    // later line is kept, however short, so the kept lines have no gap.
    const size_t cost = text.size() + sizeof(KeptLine);
    if (!m_exceeded && m_kept + cost <= kMaxHeaderBytes) {
        m_kept += cost;
        m_lines.push_back({quint32(m_text.size()), quint32(text.size()), start, end, last});
        m_text.append(text.data(), text.size());
    } else {
        m_exceeded = true;
    }
    if (text == "\n" || last)
        closeHeaders(end, !m_exceeded);
}

void MessageParts::closeHeaders(quint64 end, bool whole)
{
    for (size_t i = m_firstOpen; i < m_headers.size(); ++i) {
        Header& h = m_headers[i];
        // With 8 lines kept, a header opened before the first gets 8 and one opened after the
        // fifth gets 3.
        h.count = int(m_lines.size()) - h.first;
        // A reading that stops at 600 in a file of 900 still opens a header at 900 for a level not
        // ended; its end stays 900.
        h.end = qMax(end, h.start);
        h.whole = whole;
    }
    m_firstOpen = m_headers.size();
}

void MessageParts::listLevel(int k)
{
    const size_t n = size_t(qMax(k + 1, kLevelsAlwaysListed));
    if (listOfDelimPos.size() < n) {
        listOfDelimPos.resize(n);
        listOfDelimLen.resize(n);
        closingEntry.resize(n);
    }
}

int MessageParts::levelCount() const
{
    int n = 0;
    while (size_t(n) < listOfDelimPos.size() && !listOfDelimPos[size_t(n)].isEmpty())
        ++n;
    // A gap makes the levels unusable: entry counts 2, 0, 1 stop at n = 1, find level 2 filled and
    // give 0, while 2, 1, 0 give 2.
    for (size_t k = size_t(n); k < listOfDelimPos.size(); ++k) {
        if (!listOfDelimPos[k].isEmpty())
            return 0;
    }
    return n;
}

const MessageParts::Header* MessageParts::findHeader(quint64 start) const
{
    // The search needs ascending starts, which holds while openHeader() is called in file order.
    const auto it = std::lower_bound(m_headers.begin(), m_headers.end(), start,
                                     [](const Header& h, quint64 s) { return h.start < s; });
    return it != m_headers.end() && it->start == start ? &*it : nullptr;
}

MessageParts::Lines MessageParts::headerAt(quint64 start) const
{
    Lines lines;
    lines.m_parts = this;
    lines.m_header = findHeader(start);
    lines.m_pos = lines.m_lineStart = lines.m_header ? start : qMin(start, size);
    return lines;
}

MessageParts::Line MessageParts::line(const Header& header, int i) const
{
    const KeptLine& k = m_lines[size_t(header.first + i)];
    return Line{std::string_view(m_text.data() + k.at, k.size), k.start, k.end, k.last};
}

std::string_view MessageParts::Lines::next()
{
    if (m_header && m_next < m_header->count) {
        const Line l = m_parts->line(*m_header, m_next++);
        m_lineStart = l.start;
        m_pos = l.end;
        m_atEnd = l.last;
        return l.text;
    }
    // Past the header's end a reader is at the file's end, or where the kept lines of a header too
    // large to keep whole end: the rules read no further than a header's blank line.
    if (m_header)
        m_pos = m_header->end;
    m_lineStart = m_pos;
    m_atEnd = true;
    return std::string_view();
}

bool MessageParts::Field::is(std::string_view lowerName) const
{
    return EqualsNoCase(name, lowerName);
}

QByteArray MessageParts::Field::parameter(const QByteArray& parameterName) const
{
    return MimeParameter(text, parameterName);
}

QString MessageParts::Field::extendedParameter(const QByteArray& parameterName) const
{
    return MimeExtendedParameter(text, parameterName);
}

MessageParts::Fields MessageParts::fieldsAt(quint64 start) const
{
    Fields f;
    f.m_parts = this;
    f.m_header = findHeader(start);
    f.m_end = f.m_header ? f.m_header->end : qMin(start, size);
    return f;
}

bool MessageParts::Fields::next()
{
    if (!m_header)
        return false;
    // The kept lines read in place: this runs over every line of the headers the rules read.
    const KeptLine* kept = m_parts->m_lines.data() + m_header->first;
    const char* text = m_parts->m_text.data();
    const auto folded = [&](int i) {
        const KeptLine& k = kept[i];
        // A line that began with a NUL is kept with no text and does not count as folded.
        return k.size > 0 && (text[k.at] == ' ' || text[k.at] == '\t');
    };
    const int count = m_header->count;
    int i = m_next;
    while (i < count && folded(i))
        ++i;
    if (i >= count) {
        m_next = count;
        return false;
    }
    m_line = std::string_view(text + kept[i].at, kept[i].size);
    m_lineStart = kept[i].start;
    m_first = i;
    int j = i + 1;
    while (j < count && folded(j))
        ++j;
    // Lines "A:", " b", "C:" give i = 0 and j = 2: a field of two lines, and the next call starts
    // at "C:".
    m_count = j - i;
    m_next = j;
    return true;
}

QByteArray MessageParts::Fields::text() const
{
    QByteArray text(m_line.data(), int(m_line.size()));
    // The size is tested before each append, so the last line added may carry the text past the
    // limit.
    for (int i = 1; i < m_count && text.size() < kMaxFieldBytes; ++i) {
        const std::string_view folded = m_parts->line(*m_header, m_first + i).text;
        text.append(folded.data(), int(folded.size()));
    }
    return text;
}

QList<MessageParts::Field> MessageParts::fieldsOf(const Header& header) const
{
    QList<Field> fields;
    Fields f;
    f.m_parts = this;
    f.m_header = &header;
    f.m_end = header.end;
    while (f.next()) {
        const std::string_view line = f.line();
        if (!IsHeaderFieldLine(line))
            continue;
        // The name is a view into m_text, while the text is a copy of its own.
        fields.append(Field{line.substr(0, line.find(':')), f.text(), f.firstLine(), f.lineCount()});
    }
    return fields;
}
