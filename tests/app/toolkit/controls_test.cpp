/*
 * Exercises the control layer of UiToolkit through the ToolkitTest fixture, which supplies a
 * toolkit, a test window and a clicks list that RecordClicks fills. Controls are made by handle,
 * then read back through Widget and GetControlText, so each test checks the handle-to-widget
 * mapping as well as the behaviour it names. The tests cover geometry and fonts, click reports
 * from mouse and keyboard, state setters that change only the fields they are given, label style
 * bits, the default face, and skin loading. Shutdown and destroying the toolkit are checked
 * against controls that outlive them.
 */
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "app/toolkit/skin_package.h"
#include "tests/app/toolkit/toolkit_fixture.h"

namespace app::test {
namespace {

using Controls = ToolkitTest;

// One control of each kind, made the way the main window makes its own.
struct Made {
    ControlHandle group, button, edit, label;
};

// Every control gets the same disabled flag. The number after each text is the font's pixel size,
// as the button's 17 shows in PlaceTextAndFontAreAsGiven.
Made MakeEach(UiToolkit& toolkit, QWidget* parent, bool disabled) {
    return {toolkit.CreateGroupBox({parent, 10, 30, 200, 120}, "第一步", 15, 1, true, disabled, 2),
            toolkit.CreatePushButton({parent, 20, 60, 120, 35}, "合个影吧", 17, 9, true, disabled),
            toolkit.CreateEditBox({parent, 20, 100, 100, 24}, "IE", 12, {}, true, disabled),
            toolkit.CreateLabel({parent, 20, 160, 150, 25}, "by:Velkin", 13, 257, true, disabled)};
}

// Three rounds of four controls make twelve handles; set::insert returns false on a repeat, so a
// passing run means all twelve differ and each has a widget parented to the test window.
TEST_F(Controls, HandlesAreNonzeroDistinctAndNameTheirWidgets) {
    std::set<ControlHandle> seen;
    for (int round = 0; round < 3; ++round) {
        const Made made = MakeEach(toolkit, window.get(), false);
        for (ControlHandle handle : {made.group, made.button, made.edit, made.label}) {
            EXPECT_NE(handle, 0);
            EXPECT_TRUE(seen.insert(handle).second) << handle;
            ASSERT_NE(toolkit.Widget(handle), nullptr);
            EXPECT_EQ(toolkit.Widget(handle)->parentWidget(), window.get());
        }
    }
    // With no parent, no control is made and the handle is 0, and Widget(0) gives no widget, so 0
    // works as the "no control" value.
    EXPECT_EQ(toolkit.CreateLabel({nullptr, 0, 0, 10, 10}, "x", 12, 0, true, false), 0);
    EXPECT_EQ(toolkit.Widget(0), nullptr);
}

TEST_F(Controls, PlaceTextAndFontAreAsGiven) {
    const Made made = MakeEach(toolkit, window.get(), false);
    EXPECT_EQ(toolkit.Widget(made.button)->geometry(), QRect(20, 60, 120, 35));
    EXPECT_EQ(toolkit.Widget(made.button)->font().pixelSize(), 17);
    EXPECT_EQ(toolkit.GetControlText(made.button), "合个影吧");
    EXPECT_EQ(toolkit.GetControlText(made.edit), "IE");
    EXPECT_EQ(toolkit.GetControlText(made.label), "by:Velkin");
    EXPECT_EQ(toolkit.GetControlText(made.group), "第一步");
    // A handle that was never issued reads as empty text rather than failing.
    EXPECT_EQ(toolkit.GetControlText(0x7FFFFFFF), "");
}

// The click lands at (7, 9) in the widget's own coordinates; each kind must report its own kind
// constant, ClickEvent, its handle, that same local point, and zero in the three extra fields.
TEST_F(Controls, AClickHandsKindEventHandleAndPlace) {
    const Made made = MakeEach(toolkit, window.get(), false);
    const struct {
        ControlHandle handle;
        int kind;
    } cases[] = {{made.button, PushButtonKind},
                 {made.edit, EditBoxKind},
                 {made.label, LabelKind},
                 {made.group, GroupBoxKind}};
    for (const auto& c : cases) {
        // Cleared per case so that each case sees only its own click.
        clicks.clear();
        RecordClicks(c.handle);
        QTest::mouseClick(toolkit.Widget(c.handle), Qt::LeftButton, {}, QPoint(7, 9));
        ASSERT_EQ(clicks.size(), 1u) << c.kind;
        const Click& got = clicks.front();
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.event, ClickEvent);
        EXPECT_EQ(got.handle, c.handle);
        EXPECT_EQ(QPoint(got.x, got.y), QPoint(7, 9));
        EXPECT_EQ(got.a | got.b | got.c, 0);
    }
}

// A key press has no mouse point, so the report carries the widget's rect().center(); for 120 x 35
// that is (59, 17).
TEST_F(Controls, AButtonClickedFromTheKeyboardReportsItsCentre) {
    const ControlHandle button =
        toolkit.CreatePushButton(Place(20, 60, 120, 35), "预览", 16, 9, true, false);
    RecordClicks(button);
    toolkit.Widget(button)->setFocus();
    QTest::keyClick(toolkit.Widget(button), Qt::Key_Space);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(QPoint(clicks[0].x, clicks[0].y), toolkit.Widget(button)->rect().center());
}

// Controls created disabled report nothing; enabling only the button through SetButtonState lets
// its next click through.
TEST_F(Controls, DisabledControlsDeliverNothingUntilEnabled) {
    const Made made = MakeEach(toolkit, window.get(), true);
    for (ControlHandle handle : {made.group, made.button, made.edit, made.label}) {
        RecordClicks(handle);
        QTest::mouseClick(toolkit.Widget(handle), Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_TRUE(clicks.empty());

    toolkit.SetButtonState(made.button, {.disabled = false});
    QTest::mouseClick(toolkit.Widget(made.button), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].handle, made.button);

    // Disabled between press and release: no click either.
    auto* button = toolkit.Widget(made.button);
    // Pressed while enabled and released after being disabled: the count stays at the one click
    // from before.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    toolkit.SetButtonState(made.button, {.disabled = true});
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.size(), 1u);
}

// Each state struct changes only its named fields: new text keeps the button visible and enabled,
// disabling keeps the text, and hiding the label keeps its text. An empty QString does clear the
// edit, unlike a field left out.
TEST_F(Controls, StateChangesOnlyWhatIsGiven) {
    const Made made = MakeEach(toolkit, window.get(), false);
    auto* button = toolkit.Widget(made.button);

    toolkit.SetButtonState(made.button, {.text = QString("我要停止")});
    EXPECT_EQ(static_cast<QPushButton*>(button)->text(), "我要停止");
    EXPECT_EQ(toolkit.GetControlText(made.button), "我要停止");
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());

    toolkit.SetButtonState(made.button, {.disabled = true});
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(toolkit.GetControlText(made.button), "我要停止");

    toolkit.SetLabelState(made.label, {.visible = false});
    EXPECT_FALSE(toolkit.Widget(made.label)->isVisible());
    EXPECT_EQ(toolkit.GetControlText(made.label), "by:Velkin");

    toolkit.SetEditState(made.edit, {.visible = true, .disabled = true, .text = QString("")});
    EXPECT_FALSE(toolkit.Widget(made.edit)->isEnabled());
    EXPECT_EQ(toolkit.GetControlText(made.edit), "");
}

// Read from the table: bit 1 centres across, 2 aligns right, 4 aligns top, 16 aligns bottom (18 is
// right and bottom), 32 makes bold, 256 wraps. Style 8 gives the same result as 0 on all three
// properties checked.
TEST_F(Controls, LabelTextStyleSetsAlignmentWeightAndWrap) {
    const struct {
        int style;
        Qt::Alignment alignment;
        bool bold, wrap;
    } cases[] = {
        {0, Qt::AlignLeft | Qt::AlignVCenter, false, false},
        {1, Qt::AlignHCenter | Qt::AlignVCenter, false, false},
        {2, Qt::AlignRight | Qt::AlignVCenter, false, false},
        {4, Qt::AlignLeft | Qt::AlignTop, false, false},
        {8, Qt::AlignLeft | Qt::AlignVCenter, false, false},
        {9, Qt::AlignHCenter | Qt::AlignVCenter, false, false},
        {18, Qt::AlignRight | Qt::AlignBottom, false, false},
        {32 + 4 + 1, Qt::AlignHCenter | Qt::AlignTop, true, false},
        {257, Qt::AlignHCenter | Qt::AlignVCenter, false, true},
    };
    for (const auto& c : cases) {
        const ControlHandle handle = toolkit.CreateLabel(Place(10, 10, 270, 60), "正在读取第 1 页",
                                                         13, c.style, true, false);
        auto* label = static_cast<QLabel*>(toolkit.Widget(handle));
        EXPECT_EQ(label->alignment(), c.alignment) << c.style;
        EXPECT_EQ(QFontInfo(label->font()).bold(), c.bold) << c.style;
        EXPECT_EQ(label->wordWrap(), c.wrap) << c.style;
    }
}

// Rows of the label's picture that hold text: a wrapped long text takes several bands.
int TextBands(QWidget* label) {
    const QImage picture = label->grab().toImage();
    const QRgb background = picture.pixel(0, 0);
    int bands = 0;
    bool inText = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < picture.width() && !ink; ++x) {
            ink = picture.pixel(x, y) != background;
        }
        bands += ink && !inText;
        inText = ink;
    }
    return bands;
}

// The same long text in 200 pixels: with Wrap it takes at least two bands; without it, one line.
TEST_F(Controls, WrapBreaksALongLabelOntoSeveralLines) {
    const QString text = "正在获取第 120 个成员的头像，共 2000 个成员，请稍候片刻再预览合影";
    const ControlHandle wrapped = toolkit.CreateLabel(
        Place(10, 10, 200, 80), text, 13, TextStyle::Centred | TextStyle::Wrap, true, false);
    const ControlHandle single =
        toolkit.CreateLabel(Place(10, 100, 200, 80), text, 13, TextStyle::Centred, true, false);
    EXPECT_GE(TextBands(toolkit.Widget(wrapped)), 2);
    EXPECT_EQ(TextBands(toolkit.Widget(single)), 1);
}

// Markup in the text is shown as literal characters, and GetControlText returns the string
// unchanged.
TEST_F(Controls, LabelsShowMarkupAsPlainText) {
    const ControlHandle label =
        toolkit.CreateLabel(Place(10, 10, 200, 25), "x", 13, 0, true, false);
    toolkit.SetLabelState(label, {.text = QString("<b>名</b><img src=\"/etc/passwd\">")});
    EXPECT_EQ(static_cast<QLabel*>(toolkit.Widget(label))->textFormat(), Qt::PlainText);
    EXPECT_EQ(toolkit.GetControlText(label), "<b>名</b><img src=\"/etc/passwd\">");
}

// SetDefaultFace returns the face that took effect; an unknown face leaves that face in place and
// returns it again. Existing controls take the face but keep their pixel size, and controls made
// later get it too.
TEST_F(Controls, DefaultFaceFallsBackToAnInstalledFace) {
    const ControlHandle label =
        toolkit.CreateLabel(Place(10, 10, 100, 25), "目标贴吧：", 15, 9, true, false);
    const QString inForce = toolkit.SetDefaultFace("微软雅黑");
    EXPECT_FALSE(inForce.isEmpty());
    EXPECT_EQ(toolkit.Widget(label)->font().family(), inForce);
    EXPECT_EQ(toolkit.Widget(label)->font().pixelSize(), 15);
    EXPECT_EQ(toolkit.SetDefaultFace("No Such Face 123"), inForce);
    const ControlHandle later =
        toolkit.CreatePushButton(Place(10, 40, 100, 35), "保存", 16, 9, true, false);
    EXPECT_EQ(toolkit.Widget(later)->font().family(), inForce);
}

// FF D8 opens every JPEG; the size must match the one the main window is laid out on.
TEST(Skin, BackdropIsABaselineJpegOfTheRightSize) {
    const QByteArray jpeg = BackdropPicture();
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_TRUE(jpeg.contains("\xFF\xC0"));   // baseline frame
    EXPECT_FALSE(jpeg.contains("\xFF\xC2"));  // no progressive frame
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(1021, 770));
}

// An empty backdrop is accepted when the second argument is false, but bytes that are no picture
// are refused. The four bad packages are empty, just the four letters, 4096 filler bytes, and a
// 20-byte head of the real package.
TEST(Skin, InitToolkitOpensOnlyAReadablePackage) {
    UiToolkit toolkit;
    EXPECT_TRUE(toolkit.InitToolkit(BackdropPicture(), true, SkinPackage()));
    EXPECT_TRUE(toolkit.InitToolkit(QByteArray(), false, SkinPackage()));
    EXPECT_FALSE(toolkit.InitToolkit("not a picture", true, SkinPackage()));
    QByteArray forged = SkinPackage().left(20);
    forged[15] = char(0x7F);  // a table offset beyond the bytes
    for (const QByteArray& skin :
         {QByteArray(), QByteArray("qres"), QByteArray(4096, 'x'), forged}) {
        EXPECT_FALSE(toolkit.InitToolkit(BackdropPicture(), true, skin));
    }
    // Opening the real package again after a bad one works.
    EXPECT_TRUE(toolkit.InitToolkit(BackdropPicture(), true, SkinPackage()));
    toolkit.ShutdownToolkit();
}

// Shutdown runs twice with no effect on live controls: text reads back, clicks still arrive, and
// the window still paints.
TEST_F(Controls, ShutdownLeavesLiveControlsWorkingAndMayBeRepeated) {
    const Made made = MakeEach(toolkit, window.get(), false);
    RecordClicks(made.button);
    toolkit.ShutdownToolkit();
    toolkit.ShutdownToolkit();
    EXPECT_EQ(toolkit.GetControlText(made.edit), "IE");
    QTest::mouseClick(toolkit.Widget(made.button), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.size(), 1u);
    window->grab();  // paints without the released pictures
}

// The toolkit is destroyed at the end of the block while the window and edit box live on; the
// handler fails the test if any later click reaches it.
TEST(Lifetime, ControlsMayOutliveOrPredeceaseTheToolkit) {
    auto window = std::make_unique<QWidget>();
    ControlHandle edit = 0;
    {
        UiToolkit toolkit;
        toolkit.InitToolkit(BackdropPicture(), true, SkinPackage());
        toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
        edit = toolkit.CreateEditBox({window.get(), 10, 30, 100, 24}, "1", 12, {}, true, false);
        toolkit.SetClickHandler(edit, [](int, int, ControlHandle, int, int, int, int, int) {
            ADD_FAILURE() << "a handler ran after its toolkit went";
        });
        window->show();
    }
    auto* box = window->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 3));
    window->hide();
    window->show();  // the open effect of a toolkit that is gone
    window->grab();
}

}  // namespace
}  // namespace app::test
