#pragma once

// The skinned window toolkit the program's windows and controls are drawn with. Controls are
// named by 32-bit handles, returned when they are created. The toolkit is made, and every
// operation called, on the UI thread, except the two marked as safe from any thread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace app {

using ControlHandle = std::int32_t;

inline constexpr int PushButtonKind = 6553602;  // the kind a push button reports in a click
inline constexpr int GroupBoxKind = 6553601;    // ... a group box
inline constexpr int EditBoxKind = 6553603;     // ... an edit box
inline constexpr int LabelKind = 6553604;       // ... a label
inline constexpr int ClickEvent = 115;          // the event code of a click

// TextStyle bits.
namespace TextStyle {
inline constexpr int Centred = 1;
inline constexpr int Right = 2;
inline constexpr int Top = 4;
inline constexpr int Middle = 8;
inline constexpr int Bottom = 16;
inline constexpr int Bold = 32;
inline constexpr int Wrap = 256;
}  // namespace TextStyle

// CharClasses bits: the characters an edit box accepts.
namespace CharClasses {
inline constexpr int Digits = 4096;
inline constexpr int Letters = 8192;
inline constexpr int DoubleByte = 16384;
inline constexpr int OtherPrintable = 32768;
inline constexpr int All = Digits | Letters | DoubleByte | OtherPrintable;
}  // namespace CharClasses

// FrameWindow options.
namespace FrameOptions {
inline constexpr int CloseButton = 1;
inline constexpr int MaximiseButton = 2;
inline constexpr int MinimiseButton = 4;
inline constexpr int CaptionText = 32;
}  // namespace FrameOptions

// ShowMessageBox flags and answers, read as for Windows message boxes.
namespace MessageBox {
inline constexpr int Ok = 0;
inline constexpr int YesNo = 4;
inline constexpr int Question = 32;
inline constexpr int Warning = 48;
inline constexpr int Information = 64;
inline constexpr int AnswerOk = 0;
inline constexpr int AnswerYes = 5;
inline constexpr int AnswerNo = 6;
inline constexpr int AnswerDismissed = 1;
}  // namespace MessageBox

// The arguments every click handler receives: (kind, event, handle, x, y, 0, 0, 0).
using ClickHandler =
    std::function<void(int kind, int event, ControlHandle handle, int x, int y, int, int, int)>;

// Arguments common to the Create* operations.
struct ControlPlace {
    QWidget* parent = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct EditBoxLook {
    int charClasses = CharClasses::All;
    std::uint32_t textColour = 0x000000;          // 0x00BBGGRR
    std::uint32_t selectedTextColour = 0x00FFFF;  // 0x00BBGGRR
    std::uint32_t selectionColour = 0xFF0000;     // 0x00BBGGRR
    int lengthLimit = 16383;
};

// What SetButtonState, SetEditState and SetLabelState change; what is left out stays.
struct ControlState {
    std::optional<bool> visible{};
    std::optional<bool> disabled{};
    std::optional<QString> text{};
};

class UiToolkit {
  public:
    UiToolkit();
    ~UiToolkit();
    UiToolkit(const UiToolkit&) = delete;
    UiToolkit& operator=(const UiToolkit&) = delete;

    // Sets the backdrop picture behind every toolkit window and the skin (a Qt resource
    // package: stylesheet and images). Gives false when either cannot be read.
    bool InitToolkit(const QByteArray& backdropPicture, bool usePicture,
                     const QByteArray& skinPackage);
    // The window animation used when a toolkit window or message box opens: 1 to 8 or 10.
    void SetOpenEffect(int effect);
    // Every toolkit text uses `face` if it is installed; gives the face in force.
    QString SetDefaultFace(const QString& face);

    ControlHandle CreateGroupBox(const ControlPlace& place, const QString& text, int fontSize,
                                 int textStyle, bool visible, bool disabled, int look);
    ControlHandle CreatePushButton(const ControlPlace& place, const QString& text, int fontSize,
                                   int textStyle, bool visible, bool disabled);
    ControlHandle CreateEditBox(const ControlPlace& place, const QString& text, int fontSize,
                                const EditBoxLook& look, bool visible, bool disabled);
    ControlHandle CreateLabel(const ControlPlace& place, const QString& text, int fontSize,
                              int textStyle, bool visible, bool disabled);

    // Replaces the system frame of `window` by the toolkit's caption bar and puts the backdrop
    // behind its controls; the window then opens with the open effect. The caption bar's close
    // button calls QWidget::close() on the window, so its closeEvent decides as for any other
    // way of closing; the button's object name is "mosaroCaptionClose".
    void FrameWindow(QWidget* window, int options, const QString& caption, int captionStyle);
    void SetClickHandler(ControlHandle handle, ClickHandler handler);

    // An edit box's text, a button's caption, a label's text or a group box's caption, as the
    // UI thread last left it; empty for an unknown handle. Safe from any thread.
    QString GetControlText(ControlHandle handle) const;
    void SetButtonState(ControlHandle handle, const ControlState& state);
    void SetEditState(ControlHandle handle, const ControlState& state);
    // Safe from any thread: from another thread the change is queued to the UI thread, in order.
    void SetLabelState(ControlHandle handle, const ControlState& state);

    // A modal box over the main window (the first window framed), or over the active window.
    // Gives the answer (see MessageBox).
    int ShowMessageBox(const QString& text, int flags, const QString& title, int effect);
    // Releases the toolkit's pictures, fonts and drawing resources. Controls still alive keep
    // working, drawn without the backdrop.
    void ShutdownToolkit();

    // The widget behind a handle (for the program's own wiring and tests), or null once the
    // control has been destroyed.
    QWidget* Widget(ControlHandle handle) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace app
