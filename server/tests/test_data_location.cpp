// Finding the seed data: beside an installed program, else in the source tree.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/data_location.h"

namespace fs = std::filesystem;

// Runs locateSeedDir over a table of layouts, each built in a temporary prefix of its own. A row
// names the file to create, the program's path inside the prefix and whether the installed folder
// should win. Where it should not, the source tree's path must come back.
class DataLocationTest : public QObject {
    Q_OBJECT

private slots:
    void findsTheSeedData_data() {
        QTest::addColumn<QString>("seedFile");  // written under the prefix; empty: none
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("installed");

        QTest::newRow("installed prefix") << "share/delivery-server/es-territorio.json"
                                          << "bin/delivery-server" << true;
        // A program run from a build folder has no share/ beside it.
        QTest::newRow("build folder") << ""
                                      << "bin/delivery-server" << false;
        // The folder exists here but holds another file, so finding the folder alone must not
        // count as an installation.
        QTest::newRow("folder without the catalogue") << "share/delivery-server/README.md"
                                                      << "bin/delivery-server" << false;
        QTest::newRow("program's place unknown") << "share/delivery-server/es-territorio.json"
                                                 << "" << false;
    }

    void findsTheSeedData() {
        QFETCH(QString, seedFile);
        QFETCH(QString, executable);
        QFETCH(bool, installed);

        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        if (!seedFile.isEmpty()) {
            // QFile::open creates no folders, so the parents of the seed file come first.
            QVERIFY(QDir(prefix.path()).mkpath(QFileInfo(seedFile).path()));
            QFile file(prefix.filePath(seedFile));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // An empty name stays an empty path; joined to the prefix it would name the prefix folder
        // instead.
        const fs::path program =
            executable.isEmpty() ? fs::path() : fs::path(prefix.filePath(executable).toStdString());
        const fs::path sourceTree = "/source/server/data";

        const fs::path found =
            delivery::locateSeedDir(program, "../share/delivery-server", sourceTree);

        // The comparison is of text, so "bin/../share/delivery-server" must come back already
        // reduced to "share/delivery-server".
        const fs::path expected =
            installed ? fs::path(prefix.filePath("share/delivery-server").toStdString())
                      : sourceTree;
        QCOMPARE(QString::fromStdString(found.string()), QString::fromStdString(expected.string()));
    }
};

QTEST_GUILESS_MAIN(DataLocationTest)
#include "test_data_location.moc"
