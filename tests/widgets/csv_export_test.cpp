/*
 * Tests how a table becomes CSV and the ways it leaves the program: the clipboard shortcut, a save
 * to a path and the export dialog. The table's records are the source of the text, and the saved
 * file is compared with that same text. The shortcut tests depend on keyboard focus and on a
 * fallback scope that is set statically, so it outlives a single table and has to be cleared
 * afterwards. The dialog test swaps the process's environment and working folder, and puts them
 * back through a scope guard.
 */
#include "TestAccess.h"
#include "components/panel/CsvExport.h"
#include "components/panel/DataTable.h"
#include "theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace verdanix;
using ui::Cell;
using ui::Column;
using ui::CsvExport;
using ui::TableRow;

namespace {

ui::TableRow row(const QStringList& texts)
{
    QList<Cell> cells;
    for (const QString& t : texts)
        cells << Cell(t);
    return TableRow(cells);
}

} // namespace

TEST(CsvExport, ATableIsCopiedAsShown)
{
    ui::DataTable table;
    // Two columns share the title BID, so only the group name in front can tell them apart in the
    // header. The last one has no title, so whether it is exported depends on the cells below it.
    table.setColumns(
        { Column("STRIKE"), Column("BID"), Column("ASK"), Column("BID"), Column(QString()) });
    // A group takes its name, first column and width: CALLS covers columns 1 and 2, PUTS column 3.
    // STRIKE belongs to no group and keeps its bare title.
    table.setGroups({ ui::ColumnGroup("CALLS", 1, 2), ui::ColumnGroup("PUTS", 3, 1) });
    table.setEmptyText("no contracts");
    EXPECT_EQ(table.csvRecords(),
        QList<QStringList>({ { "STRIKE", "CALLS BID", "CALLS ASK", "PUTS BID" } }))
        << "the empty line is no row, and an untitled column without text is left out";

    // The caption gives a record of one field, and its comma makes it need quotes in the text.
    TableRow caption({ Cell("EXPIRY 2026-12-18, weekly") }, std::nullopt, true);
    TableRow spans({ Cell(ui::Spans { { "190" }, { " USD", ui::Tone::Muted } }), Cell("1.5"),
        Cell("1.7"), Cell("0.4"), Cell("x") });
    table.setRows({ caption, spans, row({ "200", "—", "say \"ok\"", "0.9", "" }) });
    EXPECT_EQ(table.csvRecords(),
        QList<QStringList>({ { "STRIKE", "CALLS BID", "CALLS ASK", "PUTS BID", "" },
            { "EXPIRY 2026-12-18, weekly" }, { "190 USD", "1.5", "1.7", "0.4", "x" },
            { "200", "—", "say \"ok\"", "0.9", "" } }))
        << "a column with text in any row stays";
    // Records are padded to the width of the header, so the caption's one field is followed by
    // four commas. Lines end in CRLF, a quote inside a field is doubled, and only fields that need
    // it are quoted.
    EXPECT_EQ(ui::TestAccess::csvExport(table)->text(),
        "STRIKE,CALLS BID,CALLS ASK,PUTS BID,\r\n"
        "\"EXPIRY 2026-12-18, weekly\",,,,\r\n"
        "190 USD,1.5,1.7,0.4,x\r\n"
        "200,—,\"say \"\"ok\"\"\",0.9,\r\n");
}

TEST(CsvExport, CtrlShiftCCopiesTheTableOfTheFocusedViewOrElseOfTheFallback)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QLineEdit(&window); // outside every view, like the command bar
    layout->addWidget(bar);
    QWidget* views[2] = { new QWidget(&window), new QWidget(&window) };
    QLineEdit* fields[2];
    for (int i = 0; i < 2; ++i) {
        auto* column = new QVBoxLayout(views[i]);
        fields[i] = new QLineEdit(views[i]);
        // Created without a parent; adding it to the layout below hands it to the view, which then
        // owns it.
        auto* table = new ui::DataTable;
        table->setColumns({ Column("VIEW") });
        // Each table holds its own index, so the copied text tells which view was used.
        table->setRows({ row({ QString::number(i) }) });
        column->addWidget(fields[i]);
        column->addWidget(table);
        CsvExport::markScope(views[i]);
        layout->addWidget(views[i]);
    }
    window.show();
    // A widget has focus only while its window is active, so without this the focus waits below
    // would time out.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The second case names the other view as fallback, which proves that focus wins over it. The
    // last has neither and must leave the clipboard alone.
    const struct
    {
        const char* name;
        QLineEdit* focus;
        QWidget* fallback;
        const char* copied; ///< null: nothing is copied
    } cases[] = {
        { "focus in the second view", fields[1], nullptr, "VIEW\r\n1\r\n" },
        { "focus in the first view", fields[0], views[1], "VIEW\r\n0\r\n" },
        { "focus outside, fallback the second", bar, views[1], "VIEW\r\n1\r\n" },
        { "focus outside, no fallback", bar, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvExport::setFallbackScope([w = c.fallback] { return w; });
        // A known text makes "nothing was copied" visible, and keeps one case's result from
        // passing for the next one's.
        QApplication::clipboard()->setText("before");
        c.focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.focus->hasFocus(); }));
        QTest::keyClick(c.focus, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied ? c.copied : "before");
        EXPECT_TRUE(c.focus->text().isEmpty()) << "the key types nothing";
    }
    // The views die with this test, so a fallback left in place would hand a dangling pointer to a
    // later one.
    CsvExport::setFallbackScope({});
}

TEST(CsvExport, SavingWritesTheSameTextAndAFailedWriteSaysWhy)
{
    ui::DataTable table;
    table.setColumns({ Column("SYMBOL"), Column("NOTE") });
    // The line break forces quotes around the field. It is kept as a single LF, although the
    // records themselves end in CRLF.
    table.setRows({ row({ "AAPL", "line one\nline two" }) });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString path = dir.filePath("book.csv");
    QString error;
    ASSERT_TRUE(ui::TestAccess::csvExport(table)->save(path, &error)) << error.toStdString();
    QFile written(path);
    // Opened without the Text flag, so line endings are compared as written.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), ui::TestAccess::csvExport(table)->text());
    EXPECT_EQ(
        ui::TestAccess::csvExport(table)->text(), "SYMBOL,NOTE\r\nAAPL,\"line one\nline two\"\r\n");

    // Emptied so that the text checked below can only come from the failed save. That save fails
    // because the folders in its path do not exist, and it must not create them.
    error.clear();
    EXPECT_FALSE(
        ui::TestAccess::csvExport(table)->save(dir.filePath("missing/folder/book.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/book.csv")));
}

TEST(CsvExport, TheExportDialogStartsInDocumentsOrElseHome)
{
    ui::DataTable table;
    table.setColumns({ Column("SYMBOL") });
    table.setRows({ row({ "AAPL" }) });
    table.setExportName("market-monitor");
    table.show();
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString cwd = QDir::currentPath();
    // Also runs when a failed ASSERT returns early, so later tests do not inherit the temporary
    // home or working folder.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
        QDir::setCurrent(cwd);
    });
    for (const bool documents : { true, false }) {
        SCOPED_TRACE(documents ? "with Documents" : "without Documents");
        QTemporaryDir user;
        QTemporaryDir elsewhere; // the process's working folder
        ASSERT_TRUE(user.isValid() && elsewhere.isValid());
        qputenv("HOME", QFile::encodeName(user.path()));
        // On Linux the Documents folder can be redirected by a file in the configuration folder.
        // Pointing that at the empty home keeps the machine's own settings out of the test.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(".config")));
        // Differs from both expected folders, so a dialog that merely opens in the working folder
        // is caught.
        QDir::setCurrent(elsewhere.path());
        if (documents) {
            ASSERT_TRUE(QDir(user.path()).mkdir("Documents"));
        }
        // Both sides are compared as canonical paths, since a temporary folder may be reached
        // through a symbolic link.
        const QString expected
            = QDir(documents ? user.filePath("Documents") : user.path()).canonicalPath();

        // The dialog as it opens: its folder, the file it suggests; then the user cancels.
        QString folder;
        QStringList suggested;
        // exportWithDialog() blocks in the dialog's own event loop, so the check is queued
        // beforehand and runs from inside that loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            folder = dialog->directory().canonicalPath();
            suggested = dialog->selectedFiles();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        ui::TestAccess::csvExport(table)->exportWithDialog();
        EXPECT_EQ(folder, expected);
        ASSERT_EQ(suggested.size(), 1);
        EXPECT_EQ(QFileInfo(suggested.first()).fileName(), "market-monitor.csv");
        EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath("market-monitor.csv")));
    }
}
