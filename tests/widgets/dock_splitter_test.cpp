// A sash's size is the splitter's handle width, found without asking the style.

#include "dock/DockSplitter.h"
#include "dock/DockTheme.h"

#include <QLabel>
#include <QProxyStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace verdanix;

namespace {

// Forwards each size query to the base style unchanged, so the layout under test is the real one
// and only the count is added.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget) const override
    {
        if (type == CT_Splitter)
            ++asked;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    // Mutable because sizeFromContents is const yet has to count.
    mutable int asked = 0;
};

} // namespace

TEST(DockSplitter, SashesAreTheHandleWidthAndLayingThemOutAsksTheStyleNothing)
{
    // Declared outside the loop because setStyle takes no ownership: the style must outlive the
    // splitter of each pass.
    auto style = std::make_unique<CountingStyle>();
    for (Qt::Orientation orientation : { Qt::Horizontal, Qt::Vertical }) {
        SCOPED_TRACE(int(orientation));
        dock::DockSplitter splitter(orientation, {}, QColor("#ffb000"));
        splitter.setStyle(style.get());
        for (int i = 0; i < 6; ++i)
            splitter.addWidget(new QLabel(QStringLiteral("group %1").arg(i)));
        // Drops whatever setStyle and addWidget asked, so the count covers only the first layout,
        // the show and the second resize.
        style->asked = 0;
        splitter.resize(900, 600);
        splitter.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
        splitter.resize(700, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(style->asked, 0);
        // Starts at 1 because QSplitter keeps handle 0 hidden; six widgets give the sashes 1 to 5.
        for (int i = 1; i < splitter.count(); ++i) {
            const QSplitterHandle* sash = splitter.handle(i);
            // What the style answers for a sash the sheet gives no box of its own.
            EXPECT_EQ(sash->sizeHint(), QSize(splitter.handleWidth(), splitter.handleWidth()));
            EXPECT_EQ(splitter.handleWidth(), dock::theme::SASH_WIDTH_PX);
        }
    }
}
