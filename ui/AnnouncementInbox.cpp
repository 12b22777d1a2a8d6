#include "AnnouncementInbox.h"
#include <QTreeWidgetItem>
#include <algorithm>

AnnouncementInbox::AnnouncementInbox(QObject* window, std::shared_ptr<WindowRoad> road,
                                     std::function<void()> joinTrees, std::function<void()> paint)
    : QObject(window)
    , m_road(std::move(road))
    , m_joinTrees(std::move(joinTrees))
    , m_paint(std::move(paint))
{
    m_road->setReceiver(this, [this](WindowRoad::Batch& batch, bool due) { takeIn(batch, due); });
}

AnnouncementInbox::~AnnouncementInbox()
{
    m_road->setReceiver(nullptr, {});
}

void AnnouncementInbox::takeIn(WindowRoad::Batch& batch, bool due)
{
    // A call may open a message box, whose own loop takes in the batches behind this one: the calls
    // left of this batch run first there.
    for (std::function<void()>& call : batch)
        m_calls.push_back(std::move(call));
    while (!m_calls.empty()) {
        const std::function<void()> call = std::move(m_calls.front());
        m_calls.pop_front();
        call();
    }
    if (!due)
        return;
    makeHeldChanges();
    if (m_paint)
        m_paint();
}

void AnnouncementInbox::change(std::function<void()> change)
{
    hold(std::move(change), false);
}

void AnnouncementInbox::addRow(std::function<void()> add)
{
    hold(std::move(add), true);
}

void AnnouncementInbox::emptyList(std::function<void()> empty)
{
    // Rows of a folder the scan has left are never made.
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [](const Held& held) { return held.row; }),
                 m_held.end());
    hold(std::move(empty), false);
}

void AnnouncementInbox::changeNewest(const void* kind, const void* subject, const std::function<void()>& change)
{
    if (!m_inJob)
        change();
    else if (!holdsNewest(kind, subject))
        m_newest.insert(kind, {subject, change});
}

bool AnnouncementInbox::holdsNewest(const void* kind, const void* subject) const
{
    const auto held = m_newest.constFind(kind);
    return held != m_newest.constEnd() && held->subject == subject;
}

void AnnouncementInbox::hold(std::function<void()> change, bool row)
{
    if (m_inJob)
        m_held.push_back({std::move(change), row});
    else
        change();
}

namespace {

QString Counted(const QString& text, qulonglong count)
{
    return text + QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
}

} // namespace

void AnnouncementInbox::setCount(QTreeWidgetItem* item, qulonglong count, bool counted)
{
    const auto held = m_labels.find(item);
    if (held != m_labels.end()) {
        if (!counted)
            held->text = Counted(held->text, held->count);
        held->count = count;
        return;
    }
    QString text = item->text(0);
    if (counted) {
        const int open = text.lastIndexOf(QLatin1Char('('));
        if (open >= 0)
            text.truncate(open);
    }
    // A label set for every message would have the tree look at the item again each time.
    if (m_inJob)
        m_labels.insert(item, {text, count});
    else
        item->setText(0, Counted(text, count));
}

void AnnouncementInbox::makeHeldChanges()
{
    if (m_joinTrees)
        m_joinTrees();
    const QHash<QTreeWidgetItem*, Label> labels = std::move(m_labels);
    m_labels.clear();
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        it.key()->setText(0, Counted(it->text, it->count));
    // The newest folder is current before the rows held after the last emptying of the list, all of
    // which are that folder's, join it.
    const QHash<const void*, Newest> newest = std::move(m_newest);
    m_newest.clear();
    for (const Newest& change : newest)
        change.change();
    std::vector<Held> held;
    held.swap(m_held);
    for (const Held& change : held)
        change.change();
}

void AnnouncementInbox::jobStarts()
{
    m_held.clear();
    m_labels.clear();
    m_newest.clear();
    m_inJob = true;
    m_takesRows = true;
}

void AnnouncementInbox::jobEnds()
{
    makeHeldChanges();
    m_inJob = false;
}
