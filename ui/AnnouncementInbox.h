#pragma once
// The window's end of the worker's road: takes in a batch of announcements in one event and runs
// them in the order they were sent. While a job runs, the changes they make to the trees are held
// and made together when a batch is due, and then the window is painted once: a tree laid out again
// for every folder or row would take most of the GUI thread's time. After a stop, the rows of the
// stopped job are no longer taken: the window lists the last folder from its records once the
// worker has ended.
#include "WindowRoad.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;

class AnnouncementInbox : public QObject
{
public:
    // joinTrees makes what the window itself holds for the paint (new folder items), before the
    // held changes; paint paints the window after them.
    AnnouncementInbox(QObject* window, std::shared_ptr<WindowRoad> road, std::function<void()> joinTrees,
                      std::function<void()> paint);
    ~AnnouncementInbox() override;

    const std::shared_ptr<WindowRoad>& road() const { return m_road; }
    // Runs the batch's calls; when it is due, the held changes are made and the window painted.
    void takeIn(WindowRoad::Batch& batch, bool due = true);

    // A change to the trees: held for the next paint while a job runs, else made at once. A row of
    // the message list is held as a row, and emptying the list drops the rows held before it.
    void change(std::function<void()> change);
    void addRow(std::function<void()> add);
    void emptyList(std::function<void()> empty);
    // A change of which only the newest of its kind counts (the current folder, the bar's steps):
    // held, it replaces the one held before and is made before the others. One for the same
    // subject as the one held is left out, as it changes nothing.
    void changeNewest(const void* kind, const void* subject, const std::function<void()>& change);
    bool holdsNewest(const void* kind, const void* subject) const;
    // A folder item's label, its text followed by "(count)", likewise; counted says that its text
    // ends in a count already, which the new one replaces. Held, only the count changes until the
    // label is made: a label built for every message would cost the GUI thread a few strings each.
    void setCount(QTreeWidgetItem* item, qulonglong count, bool counted);
    // Makes the held changes now, for what reads the trees next.
    void makeHeldChanges();

    void jobStarts();
    // The worker has ended: what is held is made, and changes are made at once again.
    void jobEnds();
    // A stop is confirmed: rows are no longer taken until the next job starts.
    void jobStopped() { m_takesRows = false; }
    bool takesRows() const { return m_takesRows; }

private:
    std::shared_ptr<WindowRoad> m_road;
    std::function<void()> m_joinTrees;
    std::function<void()> m_paint;
    std::deque<std::function<void()>> m_calls; // taken in, not yet run
    struct Held
    {
        std::function<void()> change;
        bool row;
    };
    void hold(std::function<void()> change, bool row);
    std::vector<Held> m_held; // changes waiting for the paint
    struct Label
    {
        QString text; // without the count
        qulonglong count;
    };
    QHash<QTreeWidgetItem*, Label> m_labels; // the newest label of each folder announced since
    struct Newest
    {
        const void* subject;
        std::function<void()> change;
    };
    QHash<const void*, Newest> m_newest;
    bool m_inJob = false;
    bool m_takesRows = true;
};
