// Start-up: the Resources paths, the agreement marker, the agreement gate and the shown main window.
#include "AgreementMarker.h"
#include "Globals.h"
#include "PreviewWindow.h"
#include "QLicenseAgreement.h"
#include "SelectData.h"
#include "ScaningThread.h"
#include "StartUp.h"
#include "TestUtil.h"
#include "UserPrompt.h"
#include "WorkingFolder.h"
#include <QApplication>
#include <QDesktopWidget>
#include <QMessageBox>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

// Drives start-up against real files and widgets. SetPaths() fills the global path strings, the
// marker file decides whether the agreement gate has to show its dialog, and ShowMainWindow()
// builds the window that the last two tests use. Qt Test calls init() before each test function
// and data row, so a marker left by one is gone for the next. The path globals are not put back:
// dialogForm() leaves HelpFilePath at a missing folder. A dialog's answer has to be queued before
// the gate runs, since the gate does not return while the dialog is open.
class TestStartUp : public QObject
{
    Q_OBJECT

    QString marker() const { return AgreementMarker::Path(); }

    // Answers the agreement dialog as soon as it runs.
    void answerDialog(const std::function<void(QLicenseAgreement*)>& answer)
    {
        // The zero timer fires once an event loop runs, here the dialog's own, so this is called
        // before PassAgreementGate(). The answer is captured by copy because the caller's
        // reference may be gone by then.
        QTimer::singleShot(0, this, [answer] {
            auto* dialog = qobject_cast<QLicenseAgreement*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            answer(dialog);
        });
    }

private slots:
    void initTestCase() { QVERIFY(!marker().isEmpty()); }
    void init() { QFile::remove(marker()); }

    void resourcePaths()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("App/MacOS"));
        QVERIFY(QDir(dir.path()).mkpath("App/Resources"));
        StartUp::SetPaths(dir.path() + "/App/MacOS");
        QCOMPARE(HelpFilePath, dir.path() + "/App/Resources");
        QCOMPARE(strPlistPath, dir.path() + "/App/Resources/CorvaneQuillarbyLink.plist");
        // Without a Resources folder the paths are formed from the parent.
        QVERIFY(QDir(dir.path()).mkpath("Bare/MacOS"));
        StartUp::SetPaths(dir.path() + "/Bare/MacOS");
        QCOMPARE(HelpFilePath, dir.path() + "/Bare");
    }

    // The rows pin down one rule: the first line without its line end must be exactly Agree. Case
    // and blanks count, and later lines are ignored.
    void markerTable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("CR LF") << QByteArray("Agree\r\n") << true;
        QTest::newRow("LF") << QByteArray("Agree\n") << true;
        QTest::newRow("bare") << QByteArray("Agree") << true;
        QTest::newRow("further lines") << QByteArray("Agree\r\nsomething else\n") << true;
        QTest::newRow("lower case") << QByteArray("agree\r\n") << false;
        QTest::newRow("leading blank") << QByteArray(" Agree\r\n") << false;
        QTest::newRow("trailing blank") << QByteArray("Agree \r\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("second line") << QByteArray("\nAgree\n") << false;
    }
    void markerTable()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QVERIFY(!TestUtil::writeFile(QDir(QFileInfo(marker()).absolutePath()), "DUVERIX", content).isEmpty());
        QCOMPARE(AgreementMarker::IsAccepted(marker()), accepted);
    }

    void markerThatIsNoFile()
    {
        QCOMPARE(AgreementMarker::IsAccepted(marker()), false); // missing
        QVERIFY(QDir().mkdir(marker()));
        QCOMPARE(AgreementMarker::IsAccepted(marker()), false);
        QVERIFY(!AgreementMarker::WriteAccepted(marker()));
        // QFile::remove() in init() does not delete a directory, so it has to be removed here.
        QVERIFY(QDir().rmdir(marker()));

        // A link is neither read nor written through.
        QTemporaryDir dir;
        // The target holds an accepted text, so the false result below shows that the link itself
        // was refused and not the content.
        const QString target = TestUtil::writeFile(QDir(dir.path()), "elsewhere", "Agree\r\n");
        QVERIFY(QFile::link(target, marker()));
        QCOMPARE(AgreementMarker::IsAccepted(marker()), false);
        QVERIFY(!AgreementMarker::WriteAccepted(marker()));
        QCOMPARE(TestUtil::readFile(target), QByteArray("Agree\r\n"));
        QFile::remove(marker());

        // Opening a FIFO normally blocks until the other end is opened, and nothing opens it here.
        // A plain open would stop the whole test run.
        QVERIFY(::mkfifo(QFile::encodeName(marker()).constData(), 0600) == 0);
        QCOMPARE(AgreementMarker::IsAccepted(marker()), false); // and does not hang
        QVERIFY(!AgreementMarker::WriteAccepted(marker()));      // "I Agree" does not hang either
        QFile::remove(marker());
    }

    void dialogForm()
    {
        HelpFilePath = QStringLiteral(CORVANE_SOURCE_DIR "/resources/bundle");
        QLicenseAgreement dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ULADialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("License Agreement"));
        QCOMPARE(dialog.size(), QSize(621, 421));
        QCOMPARE(dialog.minimumSize(), QSize(621, 421));
        QCOMPARE(dialog.maximumSize(), QSize(621, 421));
        QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        QVERIFY(dialog.AgreeButton->isCheckable() && dialog.DisagreeButton->isCheckable());
        QCOMPARE(dialog.AgreeButton->text(), QStringLiteral("I Agree"));
        QCOMPARE(dialog.DisagreeButton->text(), QStringLiteral("Disagree"));
        QVERIFY(dialog.AgreementTextEdit->isReadOnly());
        QVERIFY(!dialog.label->pixmap(Qt::ReturnByValue).isNull());
        // Text mode turns CR LF into LF, which is the line break toPlainText() returns, so the
        // comparison holds for either form of the file.
        QFile eula(HelpFilePath + "/Eula.txt");
        QVERIFY(eula.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(dialog.AgreementTextEdit->toPlainText(), QString::fromLocal8Bit(eula.readAll()));

        HelpFilePath = QStringLiteral("/nonexistent");
        QLicenseAgreement empty;
        QVERIFY(empty.AgreementTextEdit->toPlainText().isEmpty());
    }

    void agreementOutcomes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("passes");
        QTest::newRow("I Agree") << "agree" << true;
        QTest::newRow("Disagree") << "disagree" << false;
        QTest::newRow("Escape") << "escape" << false;
    }
    void agreementOutcomes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, passes);
        // Agree on the second line is no acceptance, so the dialog has to appear. The same content
        // shows afterwards that a refusal leaves the file as it was.
        TestUtil::writeFile(QDir(QFileInfo(marker()).absolutePath()), "DUVERIX", "something else\nAgree\n");
        answerDialog([answer](QLicenseAgreement* dialog) {
            QVERIFY(dialog->isModal());
            if (answer == "agree")
                QTest::mouseClick(dialog->AgreeButton, Qt::LeftButton);
            else if (answer == "disagree")
                QTest::mouseClick(dialog->DisagreeButton, Qt::LeftButton);
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QCOMPARE(StartUp::PassAgreementGate(), passes);
        QCOMPARE(TestUtil::readFile(marker()),
                 passes ? QByteArray("Agree\r\n") : QByteArray("something else\nAgree\n"));
        if (passes) {
            // No answer is queued this time. If the gate showed its dialog again, nothing would
            // close it and the test would hang.
            QVERIFY(StartUp::PassAgreementGate()); // no dialog the next time
        }
    }

    void mainWindowShown()
    {
        PreviewWindow* w = StartUp::ShowMainWindow();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Corvane Tessalind"));
        QCOMPARE(w->minimumSize(), QSize(1000, 520));
        const QRect desktop = QApplication::desktop()->geometry();
        // Centred as an 800 by 600 window, then moved 100 left and 50 up, although the minimum
        // width is 1000. On a 1920 by 1080 desktop that gives (560 - 100, 240 - 50), which is
        // (460, 190).
        QCOMPARE(w->pos(), QPoint((desktop.width() - 800) / 2 - 100, (desktop.height() - 600) / 2 - 50));
        QVERIFY(w->m_pSelectData->isVisible());
        w->resize(900, 400);
        QVERIFY(w->width() >= 1000 && w->height() >= 520);
        delete w->m_pSelectData;
        delete w->m_pScaningThread;
        delete w;
    }

    // A normal start and scan print nothing: no style sheet holds a property Qt does not know.
    void startAndScanPrintNothing()
    {
        // Both are static because a message handler is a plain function pointer and its lambda can
        // capture nothing. The mutex is needed since Qt calls the handler on whichever thread
        // prints.
        static QMutex mutex;
        static QStringList printed;
        printed.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // The tests' offscreen platform says so of every window raised; a desktop says nothing.
            if (text.startsWith(QLatin1String("This plugin does not support")))
                return;
            QMutexLocker lock(&mutex);
            printed << text;
        });
        QTemporaryDir dir;
        const QByteArray body = "From: a@example.com\nSubject: s\n\nbody\n";
        TestUtil::writeFile(QDir(dir.path()), "A.mbox/Messages/1.emlx", QByteArray::number(body.size()) + "\n" + body);
        UserPrompt::setBoxAnswerer([](QMessageBox*) { return int(QMessageBox::Ok); });
        PreviewWindow* w = StartUp::ShowMainWindow();
        m_strInputfilepath = dir.path();
        w->OnStartScanning();
        // The result is kept and checked at the end: a failing QVERIFY returns at once, which
        // would leave the handler and the box answerer installed and the window undeleted.
        const bool ended = QTest::qWaitFor([w] { return !w->m_bWorkerBusy; }, 20000);
        QCoreApplication::processEvents();
        qInstallMessageHandler(previous);
        UserPrompt::setBoxAnswerer({});
        delete w->m_pSelectData;
        delete w->m_pScaningThread;
        delete w;
        FreeAllRecords();
        QVERIFY(ended);
        QVERIFY2(printed.isEmpty(), qPrintable(printed.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
