#include "frame_fixture.h"

#include "components/frame/ChatPanel.h"
#include "lib/bidi.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

using namespace verdanix;
using test::Frame;
namespace frames = test::frames;

namespace {
/// Whether the characters of `word`, found last in `block`, stand left to right on screen.
bool readsLeftToRight(const QTextBlock& block, const QString& word)
{
    const qsizetype at = block.text().lastIndexOf(word);
    if (at < 0)
        return false;
    // The conversation wraps: characters are compared with their neighbour on the same line.
    int previousLine = -1;
    qreal previous = 0;
    for (qsizetype i = at; i < at + word.size(); ++i) {
        const QTextLine line = block.layout()->lineForTextPosition(int(i));
        const qreal x = line.cursorToX(int(i));
        if (line.lineNumber() == previousLine && x <= previous)
            return false;
        previousLine = line.lineNumber();
        previous = x;
    }
    return true;
}
} // namespace

TEST_F(Frame, DirectionControlsInAChatLineReorderNothingAfterTheirOwnText)
{
    const QString rlo(QChar(0x202E));
    const QString pdi(QChar(0x2069));
    const QString lri(QChar(0x2066));
    const struct
    {
        const char* name;
        QString sender;
        QString body;
    } rows[] = {
        { "an override in the sender", rlo + "mallory", "hello world" },
        { "a stray closer before the override", "mallory" + pdi + rlo, "hello world" },
        { "an isolate left open", lri + "mallory" + rlo, "hello world" },
        { "an override in the body", "mallory", rlo + "evil hello world" },
    };
    auto terminal = openTerminal();
    goLive();
    QTextEdit* lines = terminal->chat()->lines();
    qint64 ts = 1000;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        socket->deliver(frames::chat("general", r.sender, r.body, ++ts));
        test::endTurn();
        const QTextBlock block = lines->document()->lastBlock();
        ASSERT_TRUE(block.text().contains("world"));
        // The time before the sender and the body after it keep their order: "world" reads
        // as typed unless the body itself overrides it.
        if (!r.body.startsWith(rlo)) {
            EXPECT_TRUE(readsLeftToRight(block, "hello world"));
        }
        const QString time = ui::fmtChatTime(double(ts));
        EXPECT_TRUE(readsLeftToRight(block, time));
    }
    // Plain text is shown as it came.
    EXPECT_EQ(core::isolated("Bobby"), "Bobby");
}
