/*
 * Drives the folder tree of a real PreviewWindow with mouse clicks, key presses and calls to its
 * slots, then compares three places that hold a folder's check state: the box on screen,
 * ucCheckState in the folder record and the number in item column 7. Items and records are joined
 * by the folder id in column 1. A change must spread down to the children and up to the parents.
 * The window and the global records are built in init() and torn down in cleanup(), and the global
 * bProcessRunning stands for a running job during which boxes must not change.
 */
#include "Globals.h"
#include "PreviewWindow.h"
#include "Records.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QtTest>

// Check boxes of the folder tree and the folder records behind them, on Mailbox > A > {A1, A2}, Mailbox > B.
class TstCheckState : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clickSequences_data();
    void clickSequences();
    void onlyFolderUnderRootChecksRoot();
    void itemWithoutRecordIsSkipped();
    void boxClickMakesFolderCurrent_data();
    void boxClickMakesFolderCurrent();

private:
    // Null if no folder has that name; with several of the same name, the first one found.
    QTreeWidgetItem* item(const QString& name) const;
    QRect boxRect(QTreeWidgetItem* it);
    void clickBox(QTreeWidgetItem* it);
    QString describe() const;

    PreviewWindow* m_w = nullptr;
};

// Arguments are parent id, own id and name, so a parent has to be added before its children. The
// ids matter later: A is 502, A1 503, A2 504 and B 505, all under root 501.
void TstCheckState::init()
{
    bProcessRunning = false;
    m_w = new PreviewWindow;
    m_w->show();
    m_w->LeftTreeView(501, 502, QStringLiteral("A"));
    m_w->LeftTreeView(502, 503, QStringLiteral("A1"));
    m_w->LeftTreeView(502, 504, QStringLiteral("A2"));
    m_w->LeftTreeView(501, 505, QStringLiteral("B"));
    // Clicks are aimed at positions on the screen, which count only once the window is shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_w));
}

void TstCheckState::cleanup()
{
    // A failed check returns from its test at once, but cleanup() still runs, so the flags are
    // reset here for the next row.
    bProcessRunning = false;
    m_w->m_bWorkerBusy = false;
    // The window goes first, then the records its items refer to by id.
    delete m_w;
    m_w = nullptr;
    FreeAllRecords();
}

QTreeWidgetItem* TstCheckState::item(const QString& name) const
{
    // Recursive, because without that flag only top-level items would be searched and A1 would not
    // be found.
    const QList<QTreeWidgetItem*> found =
        m_w->m_pLeftTreeWidget->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

QRect TstCheckState::boxRect(QTreeWidgetItem* it)
{
    QTreeWidget* tree = m_w->m_pLeftTreeWidget;
    // Scrolling comes first: it opens closed parents and brings the row into view. For a row that
    // is not laid out, visualItemRect gives no usable rectangle.
    tree->scrollToItem(it);
    QStyleOptionViewItem opt;
    opt.initFrom(tree->viewport());
    opt.rect = tree->visualItemRect(it);
    // The style reserves room for a box only if told that the item has one; without this flag
    // there would be no box to aim at.
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = it->text(0);
    // The place of the box depends on the style, so the style is asked rather than a fixed offset
    // used. The result is in viewport coordinates.
    return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
}

// A mouse click on the item's check box, as the user makes it.
void TstCheckState::clickBox(QTreeWidgetItem* it)
{
    // Sent to the viewport, not the tree, because the viewport receives the mouse events of an
    // item view and boxRect() counts in its coordinates.
    QTest::mouseClick(m_w->m_pLeftTreeWidget->viewport(), Qt::LeftButton, Qt::NoModifier, boxRect(it).center());
}

// "name=box/record/mirror ..." in tree order; box U, P or C.
QString TstCheckState::describe() const
{
    QStringList out;
    for (const char* name : {"Mailbox", "A", "A1", "A2", "B"}) {
        QTreeWidgetItem* it = item(QLatin1String(name));
        // The record is looked up by the id in column 1, the same link the items carry from
        // LeftTreeView.
        const FldrAtrib* r = FindFolderRecord(it->text(1).toULongLong());
        const char box = it->checkState(0) == Qt::Checked ? 'C' : it->checkState(0) == Qt::Unchecked ? 'U' : 'P';
        // For record and mirror, 1 goes with a checked box, 2 with a partly checked and 3 with an
        // unchecked one. A record can also hold 0, the value it has until a state is first written
        // to it; its mirror reads 3 from the start.
        out << QStringLiteral("%1=%2/%3/%4").arg(QLatin1String(name)).arg(QLatin1Char(box)).arg(r->ucCheckState).arg(it->text(7));
    }
    return out.join(QLatin1Char(' '));
}

void TstCheckState::clickSequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    // Steps: NAME click on the box; key:NAME Space on the item; label:NAME click beside the box;
    // busy:NAME click on the box while a job runs; END the end of an export.
    QTest::newRow("nothing yet") << QStringList{} << "Mailbox=U/3/3 A=U/0/3 A1=U/0/3 A2=U/0/3 B=U/0/3";
    // The click moves upwards: A has one of two children checked and becomes partial, and so does
    // the root. A2 is not written, so its record keeps 0.
    QTest::newRow("one leaf") << QStringList{"A1"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/0/3 B=U/0/3";
    QTest::newRow("both leaves check the parent")
        << QStringList{"A1", "A2"} << "Mailbox=P/2/2 A=C/1/1 A1=C/1/1 A2=C/1/1 B=U/0/3";
    // A2 ends with 3 in its record, not 0, because it was checked and then unchecked. Compare the
    // next row, where A2 is never touched and stays at 0.
    QTest::newRow("one leaf unchecked again")
        << QStringList{"A1", "A2", "A2"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/3/3 B=U/0/3";
    QTest::newRow("unchecked and checked again")
        << QStringList{"A1", "A1", "A1"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/0/3 B=U/0/3";
    QTest::newRow("parent pushes down") << QStringList{"A"} << "Mailbox=P/2/2 A=C/1/1 A1=C/1/1 A2=C/1/1 B=U/0/3";
    QTest::newRow("parent unchecked") << QStringList{"A", "A"} << "Mailbox=U/3/3 A=U/3/3 A1=U/3/3 A2=U/3/3 B=U/0/3";
    // A partly checked folder becomes checked at a click, not unchecked, and takes its children
    // along.
    QTest::newRow("partly checked parent clicked")
        << QStringList{"A1", "A"} << "Mailbox=P/2/2 A=C/1/1 A1=C/1/1 A2=C/1/1 B=U/0/3";
    QTest::newRow("every folder") << QStringList{"A", "B"} << "Mailbox=C/1/1 A=C/1/1 A1=C/1/1 A2=C/1/1 B=C/1/1";
    QTest::newRow("root checks all") << QStringList{"Mailbox"} << "Mailbox=C/1/1 A=C/1/1 A1=C/1/1 A2=C/1/1 B=C/1/1";
    // The first click on the partial root checks everything, the second clears it. B was never
    // clicked itself, but the root's push writes 3 to its record.
    QTest::newRow("root unchecks all")
        << QStringList{"A1", "Mailbox", "Mailbox"} << "Mailbox=U/3/3 A=U/3/3 A1=U/3/3 A2=U/3/3 B=U/3/3";
    // A's mirror was "1" before the root unchecked it: checking A again must still reach its records.
    QTest::newRow("checked again after the root unchecked it")
        << QStringList{"A1", "A2", "Mailbox", "Mailbox", "A"} << "Mailbox=P/2/2 A=C/1/1 A1=C/1/1 A2=C/1/1 B=U/3/3";
    QTest::newRow("export end clears everything")
        << QStringList{"A", "END"} << "Mailbox=U/3/3 A=U/3/3 A1=U/3/3 A2=U/3/3 B=U/3/3";
    QTest::newRow("click after an export end")
        << QStringList{"A1", "A2", "END", "A"} << "Mailbox=P/2/2 A=C/1/1 A1=C/1/1 A2=C/1/1 B=U/3/3";
    QTest::newRow("leaf after an export end")
        << QStringList{"A", "END", "A2"} << "Mailbox=P/2/2 A=P/2/2 A1=U/3/3 A2=C/1/1 B=U/3/3";
    QTest::newRow("keyboard") << QStringList{"key:A1"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/0/3 B=U/0/3";
    QTest::newRow("keyboard on the root") << QStringList{"key:Mailbox"} << "Mailbox=C/1/1 A=C/1/1 A1=C/1/1 A2=C/1/1 B=C/1/1";
    QTest::newRow("label of a checked folder changes nothing")
        << QStringList{"A1", "label:A1"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/0/3 B=U/0/3";
    QTest::newRow("label of a partly checked folder changes nothing")
        << QStringList{"A1", "label:A"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/0/3 B=U/0/3";
    // Nothing looks different, but A, its children and the root now have 3 in their records; only
    // B, outside that branch, keeps 0.
    QTest::newRow("label of an unchecked folder settles it")
        << QStringList{"label:A"} << "Mailbox=U/3/3 A=U/3/3 A1=U/3/3 A2=U/3/3 B=U/0/3";
    // Neither box moves, and B's record stays at 0, so a blocked click does not even settle an
    // unchecked folder.
    QTest::newRow("click while a job runs leaves the box")
        << QStringList{"A1", "busy:A1", "busy:B"} << "Mailbox=P/2/2 A=P/2/2 A1=C/1/1 A2=U/0/3 B=U/0/3";
    QTest::newRow("keyboard while a job runs leaves the box")
        << QStringList{"busykey:A"} << "Mailbox=U/3/3 A=U/0/3 A1=U/0/3 A2=U/0/3 B=U/0/3";
}

void TstCheckState::clickSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    QTreeWidget* tree = m_w->m_pLeftTreeWidget;
    for (const QString& step : steps) {
        // "key:A1" splits into kind "key" and name "A1"; a step without a colon is all name and
        // has an empty kind.
        const QString name = step.section(QLatin1Char(':'), -1);
        const QString kind = step.contains(QLatin1Char(':')) ? step.section(QLatin1Char(':'), 0, 0) : QString();
        // Handled before the lookup, since END names no folder.
        if (step == QLatin1String("END")) {
            m_w->ExportEnded();
            continue;
        }
        QTreeWidgetItem* it = item(name);
        QVERIFY2(it, qPrintable(step));
        // The prefix covers both "busy" and "busykey". A plain "busy" step then falls through to
        // the box click at the bottom.
        const bool busy = kind.startsWith(QLatin1String("busy"));
        bProcessRunning = busy;
        if (kind == QLatin1String("key") || kind == QLatin1String("busykey")) {
            // Space acts on the current item, so the folder must be made current first.
            tree->setCurrentItem(it);
            QTest::keyClick(tree, Qt::Key_Space);
        } else if (kind == QLatin1String("label")) {
            // On the folder's name, a little right of its box.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, boxRect(it).center() + QPoint(30, 0));
        } else {
            clickBox(it);
        }
        // The flag covers one step only; the following steps run as if no job were active.
        bProcessRunning = false;
    }
    // The result dialog of END is not what this test looks at.
    QCOMPARE(describe(), expected);
}

void TstCheckState::onlyFolderUnderRootChecksRoot()
{
    // The tree from init() has two folders under the root. It is replaced by one with a single
    // folder, so that checking this one means all children of the root are checked.
    delete m_w;
    FreeAllRecords();
    m_w = new PreviewWindow;
    m_w->LeftTreeView(501, 600, QStringLiteral("Only"));
    QTreeWidgetItem* only = item(QStringLiteral("Only"));
    only->setCheckState(0, Qt::Checked);   // a programmatic toggle goes the user's way too
    // No mouse is involved, and the window is not shown; the slot is called directly with the item
    // and its check column.
    m_w->ShowindivisualMailItemsInfo(only, 0);
    QCOMPARE(StartFldrAtrib.load()->ucCheckState, quint8(1));
    QCOMPARE(item(QStringLiteral("Mailbox"))->checkState(0), Qt::Checked);
}

void TstCheckState::itemWithoutRecordIsSkipped()
{
    // An item whose record is gone: the other writes still happen.
    QTreeWidgetItem* extra = new QTreeWidgetItem(item(QStringLiteral("B")));
    extra->setText(0, QStringLiteral("X"));
    // No record has id 999, as init() only makes folders 502 to 505. Column 2 names B as the
    // parent.
    extra->setText(1, QStringLiteral("999"));
    extra->setText(2, QStringLiteral("505"));
    extra->setCheckState(0, Qt::Unchecked);
    extra->setText(7, QStringLiteral("3"));
    clickBox(extra);
    QCOMPARE(extra->checkState(0), Qt::Checked);
    // X is B's only child, so B becomes checked, while the root is only partial because A is
    // unchecked. Stopping at the missing record would leave both unchanged.
    QCOMPARE(item(QStringLiteral("B"))->checkState(0), Qt::Checked);
    QCOMPARE(FindFolderRecord(505)->ucCheckState, quint8(1));
    QCOMPARE(item(QStringLiteral("Mailbox"))->checkState(0), Qt::PartiallyChecked);
}

void TstCheckState::boxClickMakesFolderCurrent_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("listed");
    QTest::newRow("box of another folder") << "box" << false << "B" << "b1 b2";
    QTest::newRow("label of another folder") << "label" << false << "B" << "b1 b2";
    // A blocked click must change nothing: A1 stays current, its one message stays listed and B's
    // box stays empty.
    QTest::newRow("box while a job runs") << "box" << true << "A1" << "a1";
}

void TstCheckState::boxClickMakesFolderCurrent()
{
    QFETCH(QString, click);
    QFETCH(bool, busy);
    QFETCH(QString, current);
    QFETCH(QString, listed);
    // Puts a mail with just a subject into the folder's record list; the order of the calls is the
    // order expected in the listing.
    auto addMail = [](quint64 folderId, const QString& subject) {
        MailAtrib* mail = NewMailAtrib();
        StoreUtf16(mail->pSubject, mail->nSubjectBytes, subject);
        AppendMailRecord(FindFolderRecord(folderId), mail);
    };
    addMail(503, QStringLiteral("a1"));
    addMail(505, QStringLiteral("b1"));
    addMail(505, QStringLiteral("b2"));
    QTreeWidget* tree = m_w->m_pLeftTreeWidget;
    // A1 is the folder shown.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, boxRect(item("A1")).center() + QPoint(30, 0));
    // Secures the starting point: the busy row expects A1 to stay current, which proves nothing
    // unless it was current before.
    QCOMPARE(tree->currentItem(), item("A1"));

    // Set only after A1 has been shown, so the block applies to the click on B alone.
    bProcessRunning = busy;
    QTreeWidgetItem* b = item(QStringLiteral("B"));
    if (click == QLatin1String("box"))
        clickBox(b);
    else
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, boxRect(b).center() + QPoint(30, 0));
    bProcessRunning = false;

    // The highlighted folder is the one whose messages are listed.
    QCOMPARE(tree->currentItem(), item(current));
    QVERIFY(item(current)->isSelected());
    // Current and selected are separate states in Qt, so both are checked, and no second folder
    // may stay highlighted.
    QCOMPARE(tree->selectedItems().size(), 1);
    QStringList subjects;
    for (int i = 0; i < m_w->m_pCenterTreeWidget->topLevelItemCount(); ++i)
        subjects << m_w->m_pCenterTreeWidget->topLevelItem(i)->text(4);
    QCOMPARE(subjects.join(QLatin1Char(' ')), listed);
    if (click == QLatin1String("box"))
        QCOMPARE(b->checkState(0), busy ? Qt::Unchecked : Qt::Checked);
}

// Needs the full application, because real widgets are created.
QTEST_MAIN(TstCheckState)
#include "tst_checkstate.moc"
