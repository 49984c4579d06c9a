// Help: one manual window, found again and brought forward by every F1.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "gui/Help.h"
#include "link/PortLink.h"
#include "gui/About.h"
#include "gui/FormMain.h"
#include "Controls.h"

namespace {

// Counts the visible top-level widgets that carry the manual's title. Each one adds the bool as 0
// or 1.
int ManualWindows()
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += window->windowTitle() == HelpWindowTitle && window->isVisible();
    return count;
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Closing the manual and then delivering deferred deletes lets HelpWindow() return null
        // before the next test starts.
        if (QWidget* window = HelpWindow())
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Also run from a scratch installation (tests/install), where the manual
    // is not beside the program but under share/doc.
    void showsTheManual()
    {
        ShowHelp();
        auto* browser = qobject_cast<QTextBrowser*>(HelpWindow());
        QVERIFY(browser);
        QCOMPARE(browser->windowTitle(), QString("Lumetra User's Manual"));
        // On failure, the message shows the path the manual was loaded from, which differs in a
        // scratch installation.
        QVERIFY2(browser->toPlainText().contains("The send area holds twenty pages"), qPrintable(HelpFilePath()));
    }

    void secondCallBringsTheSameWindowBack()
    {
        ShowHelp();
        QWidget* first = HelpWindow();
        first->showMinimized();
        // Minimizing goes through the window system and is not immediate, so the test polls. The
        // restore below is polled for the same reason.
        QTRY_VERIFY(first->isMinimized());
        ShowHelp();
        QCOMPARE(HelpWindow(), first);
        QTRY_VERIFY(!first->isMinimized());
        QCOMPARE(ManualWindows(), 1);
    }

    void closedWindowIsOpenedAfresh()
    {
        ShowHelp();
        HelpWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!HelpWindow());
        ShowHelp();
        QCOMPARE(ManualWindows(), 1);
    }

    void f1InTheMainWindowAndTheAboutBox()
    {
        PortLink link;
        TMainForm form(link);
        form.show();
        // The window must be active for the F1 key click to reach its shortcut.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        QTRY_COMPARE(ManualWindows(), 1);
        QWidget* manual = HelpWindow();

        TAboutBox about(&form);
        about.show();
        QTest::keyClick(&about, Qt::Key_F1);
        // F1 in the about box finds the window the main window opened and does not open a second
        // one.
        QCOMPARE(HelpWindow(), manual);
        QCOMPARE(ManualWindows(), 1);

        FindControl<QAction>(form, "m_help")->trigger();
        QCOMPARE(ManualWindows(), 1);
        // The manual must not keep the program alive once the main window is gone.
        QVERIFY(!manual->testAttribute(Qt::WA_QuitOnClose));
        form.hide();
    }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
