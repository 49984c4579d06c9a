// Each file dialog starts in the folder it was last used in, also after a restart.
#include <QFile>
#include <QTest>

#include "TestSupport.h"
#include "gui/RecentFolders.h"
#include "gui/UserSettings.h"

class RecentFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void eachDialogKeepsItsOwnFolderOnDisk()
    {
        TempDir commands, firmware;
        const QString open = FileDialogKey("open", "Open", "Text file(*.txt);;Any file(*.*)");
        const QString download = FileDialogKey("open", "Open", "Any file (*)");
        QVERIFY(open != download);
        QVERIFY(!open.contains(u'/') && !open.contains(u'\\'));
        QCOMPARE(LastFolder(open), QString());

        RememberFolder(open, QString::fromStdString(commands.file("label.txt")));
        RememberFolder(download, QString::fromStdString(firmware.file("fw.bin")));
        RememberFolder(download, QString());  // a cancelled dialog changes nothing
        QCOMPARE(LastFolder(open), QString::fromStdString(commands.path()));
        QCOMPARE(LastFolder(download), QString::fromStdString(firmware.path()));

        // Written to the user's configuration file, where the next start reads it.
        UserSettings settings;
        settings.sync();
        QVERIFY(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(QString::fromStdString(firmware.path()).toUtf8()));
    }

    void aFolderThatIsGoneIsForgotten()
    {
        QString key = FileDialogKey("save", "Save As", "Settings(*.ini)");
        {
            TempDir gone;
            RememberFolder(key, QString::fromStdString(gone.file("a.ini")));
        }
        QCOMPARE(LastFolder(key), QString());
    }
};

QTEST_MAIN(RecentFoldersTest)
#include "RecentFoldersTest.moc"
