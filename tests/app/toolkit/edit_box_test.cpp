/*
 * Tests edit boxes made by the toolkit: the character classes a box allows are applied to every
 * way text arrives (typed keys, paste, the paste shortcut, an input method's commit, text set by
 * the program), then the length limit, then the colours and font size from its look. Type and
 * Compose stand in for a keyboard and an input method by sending their events straight to the
 * widget.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include "app/toolkit/char_classes.h"
#include "tests/app/toolkit/toolkit_fixture.h"

namespace app::test {
namespace {

using EditBoxes = ToolkitTest;

// Short aliases for the two class masks used most in the tables below.
constexpr int Digits = CharClasses::Digits;
constexpr int All = CharClasses::All;

// Types `text` one character at a time as key presses carrying it, the way a keyboard does.
void Type(QWidget* edit, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane, such as 𠀀, is two UTF-16 units starting with a high
        // surrogate; taking both keeps it one key press instead of two halves.
        const qsizetype width = text.at(i).isHighSurrogate() ? 2 : 1;
        const QString c = text.mid(i, width);
        // With the loop's own ++i this steps past the whole character, for example from 𠀀's high
        // surrogate to the unit after its low one.
        i += width - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c);
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, c);
        QCoreApplication::sendEvent(edit, &release);
    }
}

// Commits `text` as an input method does when Chinese is typed.
void Compose(QWidget* edit, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

// Every sample must be allowed by exactly its own class and refused by the other three; fullwidth
// １ and é fall in DoubleByte along with Chinese, so only printable ASCII goes to Digits, Letters
// or OtherPrintable.
TEST(CharClasses, EachCharacterBelongsToOneClass) {
    const struct {
        char32_t c;
        int classes;
    } cases[] = {{'0', CharClasses::Digits},         {'9', CharClasses::Digits},
                 {'a', CharClasses::Letters},        {'Z', CharClasses::Letters},
                 {' ', CharClasses::OtherPrintable}, {'~', CharClasses::OtherPrintable},
                 {U'中', CharClasses::DoubleByte},   {U'１', CharClasses::DoubleByte},
                 {U'é', CharClasses::DoubleByte},    {U'𠀀', CharClasses::DoubleByte}};
    for (const auto& c : cases) {
        for (int one : {CharClasses::Digits, CharClasses::Letters, CharClasses::DoubleByte,
                        CharClasses::OtherPrintable}) {
            EXPECT_EQ(CharAllowed(c.c, one), one == c.classes) << int(c.c) << " in " << one;
        }
    }
    // Control characters, 0x85 too although it lies outside ASCII, are refused even when every
    // class is allowed.
    for (char32_t control : {U'\t', U'\n', U'\r', U'\0', char32_t(0x7F), char32_t(0x85)}) {
        EXPECT_FALSE(CharAllowed(control, All)) << int(control);
    }
}

// Each input goes through all four ways into a fresh box; for example Letters with OtherPrintable
// keeps "I E-" from "I E-3贴", dropping the digit and the Chinese character, and even All drops tab
// and newline.
TEST_F(EditBoxes, KeysPasteAndInputMethodKeepToTheClasses) {
    const struct {
        int classes;
        QString input, kept;
    } cases[] = {
        {Digits, "a1 中b2!", "12"},
        {All, "a1 中b2!", "a1 中b2!"},
        {CharClasses::Letters | CharClasses::OtherPrintable, "I E-3贴", "I E-"},
        {CharClasses::DoubleByte, "IE吧２𠀀", "吧２𠀀"},
        {All, "line\tone\ntwo", "lineonetwo"},
    };
    for (const auto& c : cases) {
        const EditBoxLook look{.charClasses = c.classes};
        for (const char* way : {"keys", "paste", "shortcut", "input method"}) {
            const ControlHandle handle =
                toolkit.CreateEditBox(Place(10, 30, 150, 24), "", 12, look, true, false);
            auto* edit = static_cast<QLineEdit*>(toolkit.Widget(handle));
            edit->setFocus();
            const std::string how = way;
            if (how == "keys") {
                Type(edit, c.input);
            } else if (how == "input method") {
                Compose(edit, c.input);
            } else {
                // Paste and the Ctrl+V shortcut both read the system clipboard, so it is filled
                // first for either.
                QGuiApplication::clipboard()->setText(c.input);
                if (how == "paste") {
                    edit->paste();
                } else {
                    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                }
            }
            EXPECT_EQ(edit->text(), c.kept) << way << " " << c.input.toStdString();
            // The toolkit's own reading of the text must agree with what the widget shows.
            EXPECT_EQ(toolkit.GetControlText(handle), c.kept) << way;
        }
    }
}

// Initial text "1x0" loses its letter, and a later "２ 5" keeps only 5 because fullwidth ２ is
// DoubleByte and the space is OtherPrintable.
TEST_F(EditBoxes, TextGivenByTheProgramKeepsToTheClassesToo) {
    const ControlHandle pages = toolkit.CreateEditBox(Place(10, 30, 100, 24), "1x0", 12,
                                                      {.charClasses = Digits}, true, false);
    EXPECT_EQ(toolkit.GetControlText(pages), "10");
    toolkit.SetEditState(pages, {.text = QString("２ 5")});
    EXPECT_EQ(toolkit.GetControlText(pages), "5");
}

TEST_F(EditBoxes, LengthLimitKeepsTheOlderText) {
    const ControlHandle handle = toolkit.CreateEditBox(
        Place(10, 30, 100, 24), "", 12, {.charClasses = Digits, .lengthLimit = 4}, true, false);
    auto* edit = static_cast<QLineEdit*>(toolkit.Widget(handle));
    // The classes are applied before the limit: the letters take no room.
    QGuiApplication::clipboard()->setText("ab123456");
    edit->paste();
    // "ab123456" becomes "123456" under Digits and is then cut to the four-character limit.
    EXPECT_EQ(edit->text(), "1234");
    edit->setCursorPosition(2);
    Type(edit, "9");
    // Inserting 9 at position 2 would make five characters, so the whole key press is refused:
    // text and cursor stay as they were.
    EXPECT_EQ(edit->text(), "1234");
    EXPECT_EQ(edit->cursorPosition(), 2);
    edit->setCursorPosition(4);
    QTest::keyClick(edit, Qt::Key_Backspace);
    Type(edit, "78");
    // Backspace at the end leaves "123"; of "78" the 7 fits and the 8, a fifth character, is
    // refused.
    EXPECT_EQ(edit->text(), "1237");
}

TEST_F(EditBoxes, ALimitNeverSplitsACharacterOutsideTheBasicPlane) {
    const ControlHandle handle = toolkit.CreateEditBox(
        Place(10, 30, 100, 24), "", 12, {.charClasses = All, .lengthLimit = 3}, true, false);
    auto* edit = static_cast<QLineEdit*>(toolkit.Widget(handle));
    Compose(edit, "a𠀀𠀀");
    // "a𠀀𠀀" is five UTF-16 units, so the limit of 3 counts units; the commit is cut rather than
    // refused, and three units hold exactly a and one whole 𠀀.
    EXPECT_EQ(edit->text(), "a𠀀");
}

TEST_F(EditBoxes, ColoursAndFontSizeAreAsGiven) {
    const EditBoxLook look{.charClasses = All,
                           .textColour = 0x000000,
                           .selectedTextColour = 0x00FFFF,
                           .selectionColour = 0xFF0000};
    // Font size 9 is asked for here to check the smallest size given.
    const ControlHandle handle =
        toolkit.CreateEditBox(Place(10, 30, 100, 24), "IE", 9, look, true, false);
    const QWidget* edit = toolkit.Widget(handle);
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    // The expectations show how these numbers are read: 0xFF0000 must give blue and 0x00FFFF
    // yellow, so the lowest byte is red and the highest blue.
    EXPECT_EQ(edit->palette().color(QPalette::HighlightedText), QColor(Qt::yellow));
    EXPECT_EQ(edit->palette().color(QPalette::Highlight), QColor(Qt::blue));
    EXPECT_EQ(edit->font().pixelSize(), 12);  // below 12 counts as 12
}

}  // namespace
}  // namespace app::test
