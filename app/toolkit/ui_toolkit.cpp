/*
 * Keeps skinned Qt controls behind integer handles and styles, frames and fills the program's
 * windows. State holds a control record per handle (touched only on the UI thread), a
 * mutex-guarded copy of each control's text for readers on other threads, the backdrop picture,
 * the registered skin bytes with their stylesheet, and the framed windows with their backdrop
 * layers. Each Create* builds a widget and passes it to Register, which gives the handle, applies
 * font, stylesheet and geometry, and hooks the widget's destruction to drop both records. Clicks
 * reach Fire, which calls the handler set by SetClickHandler. Connections and queued calls use
 * State::context as receiver, so resetting it first in the destructor stops them before the skin
 * is closed.
 */
#include "app/toolkit/ui_toolkit.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QResource>
#include <QShowEvent>
#include <QThread>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/toolkit/backdrop_layer.h"
#include "app/toolkit/caption_bar.h"
#include "app/toolkit/char_classes.h"
#include "app/toolkit/click_watcher.h"
#include "app/toolkit/font_face.h"
#include "app/toolkit/message_box_dialog.h"
#include "app/toolkit/open_effect.h"
#include "app/toolkit/skin_controls.h"
#include "app/toolkit/skin_group_box.h"

namespace app {

namespace {

// Handles are opaque: they start far from small numbers so that an index mistaken for a handle
// finds nothing.
constexpr ControlHandle FirstHandle = 0x4D530001;
// Used when EditBoxLook::lengthLimit is zero or negative.
constexpr int DefaultLengthLimit = 16383;
// Edit boxes never get a smaller pixel size: a requested 8 becomes 12.
constexpr int MinimumEditFontSize = 12;
// Must match the root in the ":/mosaro-skin/skin.qss" path InitToolkit opens; changing one without
// the other leaves the toolkit without a stylesheet.
const QString SkinRoot = QStringLiteral("/mosaro-skin");

// Reads 0x00BBGGRR: 0xFF0000 gives red 0, green 0, blue 255, and the top byte is ignored.
QColor FromColourRef(std::uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Centred wins over Right and Top over Bottom; with no vertical bit the text is centred
// vertically, so Middle needs no test. Example: 2|16 = 18 gives AlignRight|AlignBottom, and 0
// gives left, vertically centred.
Qt::Alignment AlignmentFor(int textStyle) {
    Qt::Alignment alignment = Qt::AlignLeft;
    if (textStyle & TextStyle::Centred) {
        alignment = Qt::AlignHCenter;
    } else if (textStyle & TextStyle::Right) {
        alignment = Qt::AlignRight;
    }
    if (textStyle & TextStyle::Top) {
        alignment |= Qt::AlignTop;
    } else if (textStyle & TextStyle::Bottom) {
        alignment |= Qt::AlignBottom;
    } else {
        alignment |= Qt::AlignVCenter;
    }
    return alignment;
}

// A compiled Qt resource, checked as far as its header goes before Qt reads it: the magic, and
// the three tables lying inside the bytes.
bool LooksLikeResource(const QByteArray& bytes) {
    constexpr qsizetype HeaderSize = 20;
    if (bytes.size() < HeaderSize || !bytes.startsWith("qres")) {
        return false;
    }
    // Each big-endian offset must point past the header and start inside the bytes: in a 100-byte
    // package an offset of 100 fails. Only where a table starts is checked, not where it ends.
    for (qsizetype at : {8, 12, 16}) {
        const quint32 offset = qFromBigEndian<quint32>(bytes.constData() + at);
        if (offset < HeaderSize || offset >= quint32(bytes.size())) {
            return false;
        }
    }
    return true;
}

// Plays the open effect each time a framed window is shown by the program.
class OpenEffectTrigger : public QObject {
  public:
    // Parented to the window, so it goes with it; the shared effect value is read at each show, so
    // later SetOpenEffect calls reach it.
    OpenEffectTrigger(QWidget* window, std::shared_ptr<const int> effect)
        : QObject(window), effect_(std::move(effect)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous Show events come from the window system rather than a show() call and play
        // no effect.
        if (watched == parent() && event->type() == QEvent::Show && !event->spontaneous()) {
            PlayOpenEffect(static_cast<QWidget*>(watched), *effect_);
        }
        // Never consumes the event: the window still handles its own Show.
        return false;
    }

  private:
    std::shared_ptr<const int> effect_;  // shared: the window may outlive the toolkit
};

}  // namespace

struct UiToolkit::State {
    // widget is a QPointer, so a destroyed control reads as null even before the destroyed hook
    // has erased its record.
    struct Control {
        QPointer<QWidget> widget;
        int kind = 0;
        int fontSize = 12;
        bool bold = false;
        ClickHandler handler;
    };

    // Holds no lock: only UI-thread code reads or writes it.
    std::unordered_map<ControlHandle, Control> controls;
    // Counts up from FirstHandle and is never reused, so a stale handle finds nothing rather than
    // a newer control.
    ControlHandle nextHandle = FirstHandle;

    // Texts as the UI thread last left them, for readers on other threads.
    mutable std::mutex textMutex;
    std::unordered_map<ControlHandle, QString> texts;

    std::shared_ptr<const QImage> backdrop;
    QByteArray skinBytes;  // registered with Qt while the skin is open; must outlive that
    QString styleSheet;
    // Shared with every OpenEffectTrigger; SetOpenEffect writes through it, so windows framed
    // earlier use the new effect at their next show.
    std::shared_ptr<int> openEffect = std::make_shared<int>(0);
    QString face = FallbackFace();
    std::vector<QPointer<QWidget>> windows;  // framed windows; the first is the main window
    // One layer per framed window; InitToolkit rebuilds them all with the current picture.
    std::vector<QPointer<BackdropLayer>> backdrops;

    // Receiver of calls queued to the UI thread and guard of callbacks into this state; goes
    // first when the toolkit goes, taking queued calls with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    // context was made with State, so this is the thread that constructed the toolkit.
    bool OnUiThread() const { return QThread::currentThread() == context->thread(); }

    // A size of zero or below becomes 1 pixel.
    QFont FontFor(int pixelSize, bool bold) const {
        QFont font(face);
        font.setPixelSize(std::max(1, pixelSize));
        font.setBold(bold);
        return font;
    }

    void StoreText(ControlHandle handle, const QString& text) {
        const std::lock_guard lock(textMutex);
        texts[handle] = text;
    }

    // The record exists before the widget is styled and shown, so anything that looks the handle
    // up during setup finds it. The destroyed hook erases both records, after which GetControlText
    // gives empty text and Widget gives null.
    ControlHandle Register(QWidget* widget, int kind, const ControlPlace& place,
                           const QString& text, int fontSize, bool bold, bool visible,
                           bool disabled) {
        const ControlHandle handle = nextHandle++;
        controls[handle] = Control{widget, kind, fontSize, bold, {}};
        StoreText(handle, text);
        widget->setFont(FontFor(fontSize, bold));
        widget->setStyleSheet(styleSheet);
        // Negative sizes become 0 rather than being passed to Qt.
        widget->setGeometry(place.x, place.y, std::max(0, place.width), std::max(0, place.height));
        widget->setEnabled(!disabled);
        widget->setVisible(visible);
        // With context as receiver the hook is cut when context is deleted, so a widget outliving
        // the toolkit never touches the freed State.
        QObject::connect(widget, &QObject::destroyed, context.get(), [this, handle] {
            controls.erase(handle);
            const std::lock_guard lock(textMutex);
            texts.erase(handle);
        });
        return handle;
    }

    // Does nothing for an unknown handle, a destroyed or disabled widget, or a control with no
    // handler.
    void Fire(ControlHandle handle, QPoint at) {
        const auto found = controls.find(handle);
        if (found == controls.end() || !found->second.widget ||
            !found->second.widget->isEnabled() || !found->second.handler) {
            return;
        }
        // A copy: the handler may replace itself.
        const ClickHandler handler = found->second.handler;
        handler(found->second.kind, ClickEvent, handle, at.x(), at.y(), 0, 0, 0);
    }

    // The guard turns null when context is deleted in the destructor, so a click arriving after
    // that is dropped instead of reaching State.
    void WatchClicks(QWidget* widget, ControlHandle handle) {
        new ClickWatcher(widget,
                         [guard = QPointer<QObject>(context.get()), this, handle](QPoint at) {
                             if (guard) {
                                 Fire(handle, at);
                             }
                         });
    }

    // Text changes first, then enabled, then visibility. The stored text is read back from the
    // widget, so an edit box's filtered text, not the requested one, is what other threads see.
    void ApplyState(ControlHandle handle, const ControlState& state) {
        const auto found = controls.find(handle);
        if (found == controls.end() || !found->second.widget) {
            return;
        }
        QWidget* widget = found->second.widget;
        if (state.text) {
            if (auto* button = qobject_cast<SkinButton*>(widget)) {
                button->setText(*state.text);
            } else if (auto* edit = qobject_cast<SkinEdit*>(widget)) {
                edit->setText(*state.text);  // filtered by the edit box's classes and limit
            } else if (auto* label = qobject_cast<SkinLabel*>(widget)) {
                label->setText(*state.text);
            } else if (auto* group = qobject_cast<SkinGroupBox*>(widget)) {
                group->SetCaption(*state.text);
            }
            StoreText(handle, TextOf(widget));
        }
        if (state.disabled) {
            widget->setEnabled(!*state.disabled);
        }
        if (state.visible) {
            widget->setVisible(*state.visible);
        }
    }

    // Empty for any widget that is none of the four control types.
    static QString TextOf(QWidget* widget) {
        if (auto* button = qobject_cast<SkinButton*>(widget)) {
            return button->text();
        }
        if (auto* edit = qobject_cast<SkinEdit*>(widget)) {
            return edit->text();
        }
        if (auto* label = qobject_cast<SkinLabel*>(widget)) {
            return label->text();
        }
        if (auto* group = qobject_cast<SkinGroupBox*>(widget)) {
            return group->Caption();
        }
        return {};
    }

    // Reaches every live control and each caption bar directly under a framed window; used to
    // spread stylesheet and font changes. Windows and backdrop layers are not passed.
    template <typename F>
    void ForEachStyled(F&& apply) {
        for (auto& [handle, control] : controls) {
            if (control.widget) {
                apply(control.widget.data());
            }
        }
        for (const auto& window : windows) {
            if (window) {
                for (auto* bar : window->findChildren<CaptionBar*>(Qt::FindDirectChildrenOnly)) {
                    apply(bar);
                }
            }
        }
    }

    // Unregisters with the same pointer and root that registration used, and only then frees the
    // bytes. A second call only clears the stylesheet.
    void CloseSkin() {
        if (!skinBytes.isEmpty()) {
            QResource::unregisterResource(reinterpret_cast<const uchar*>(skinBytes.constData()),
                                          SkinRoot);
            skinBytes.clear();
        }
        styleSheet.clear();
    }
};

UiToolkit::UiToolkit() : state_(std::make_unique<State>()) {}

// Deleting context first drops queued label changes and cuts the destroyed hooks and click
// connections; the skin is then unregistered while its bytes are still held.
UiToolkit::~UiToolkit() {
    state_->context.reset();
    state_->CloseSkin();
}

// May be called again. complete stays true only if the picture decoded (when asked for) and a
// non-empty stylesheet was read: usePicture false with a good skin gives true.
bool UiToolkit::InitToolkit(const QByteArray& backdropPicture, bool usePicture,
                            const QByteArray& skinPackage) {
    State& s = *state_;
    bool complete = true;
    s.backdrop.reset();
    if (usePicture) {
        // QImage::fromData gives a null image for data it cannot decode.
        auto picture = std::make_shared<QImage>(QImage::fromData(backdropPicture));
        complete = !picture->isNull();
        if (complete) {
            s.backdrop = std::move(picture);
        }
    }

    // The old skin is closed before the new one is checked, so a bad package leaves the toolkit
    // with no stylesheet, and every styled widget gets an empty one below.
    s.CloseSkin();
    if (LooksLikeResource(skinPackage)) {
        s.skinBytes = skinPackage;
        s.skinBytes.detach();  // Qt keeps reading these bytes until they are unregistered
        if (QResource::registerResource(reinterpret_cast<const uchar*>(s.skinBytes.constData()),
                                        SkinRoot)) {
            QFile sheet(":/mosaro-skin/skin.qss");
            if (sheet.open(QIODevice::ReadOnly)) {
                s.styleSheet = QString::fromUtf8(sheet.readAll());
            }
        } else {
            // Dropped so that CloseSkin does not unregister what was never registered.
            s.skinBytes.clear();
        }
    }
    complete = complete && !s.styleSheet.isEmpty();

    // Windows and controls made before take the new look too.
    s.ForEachStyled([&](QWidget* widget) { widget->setStyleSheet(s.styleSheet); });
    // Each layer is built with the picture in force at that time, so the old ones go and new ones
    // are made.
    for (const auto& layer : s.backdrops) {
        if (layer) {
            delete layer.data();
        }
    }
    s.backdrops.clear();
    // Entries for destroyed windows stay in windows and are skipped here.
    for (const auto& window : s.windows) {
        if (window) {
            s.backdrops.emplace_back(new BackdropLayer(window, s.backdrop));
            s.backdrops.back()->show();
        }
    }
    return complete;
}

// Affects framed windows only; ShowMessageBox takes its effect as an argument.
void UiToolkit::SetOpenEffect(int effect) {
    *state_->openEffect = effect;
}

// An empty result from InstalledFace, or the same face, changes nothing. Only the family changes:
// each widget keeps its size and boldness, and controls made later get the face through FontFor.
QString UiToolkit::SetDefaultFace(const QString& face) {
    State& s = *state_;
    const QString installed = InstalledFace(face);
    if (!installed.isEmpty() && installed != s.face) {
        s.face = installed;
        s.ForEachStyled([&](QWidget* widget) {
            QFont font = widget->font();
            font.setFamily(s.face);
            widget->setFont(font);
        });
    }
    return s.face;
}

ControlHandle UiToolkit::CreateGroupBox(const ControlPlace& place, const QString& text,
                                        int fontSize, int textStyle, bool visible, bool disabled,
                                        int look) {
    // 0 is returned for a missing parent; Register never gives it while handles count up from
    // FirstHandle.
    if (place.parent == nullptr) {
        return 0;
    }
    auto* group = new SkinGroupBox(place.parent, textStyle, look);
    group->SetCaption(text);
    const ControlHandle handle =
        state_->Register(group, GroupBoxKind, place, text, fontSize,
                         (textStyle & TextStyle::Bold) != 0, visible, disabled);
    state_->WatchClicks(group, handle);
    return handle;
}

ControlHandle UiToolkit::CreatePushButton(const ControlPlace& place, const QString& text,
                                          int fontSize, int textStyle, bool visible,
                                          bool disabled) {
    if (place.parent == nullptr) {
        return 0;
    }
    auto* button = new SkinButton(text, place.parent);
    // Stops the button from becoming the default button that Enter presses in a dialog.
    button->setAutoDefault(false);
    // Left or right text sets an "align" property for the stylesheet to select on: textStyle 0
    // gives "left", 2 gives "right", 1 sets nothing.
    if (!(textStyle & TextStyle::Centred)) {
        button->setProperty("align", (textStyle & TextStyle::Right) ? "right" : "left");
    }
    const ControlHandle handle =
        state_->Register(button, PushButtonKind, place, text, fontSize,
                         (textStyle & TextStyle::Bold) != 0, visible, disabled);
    State* s = state_.get();
    // Push buttons report through clicked rather than a ClickWatcher; with context as receiver the
    // connection ends with the toolkit.
    QObject::connect(button, &QPushButton::clicked, s->context.get(),
                     [s, handle, button] { s->Fire(handle, button->ClickPosition()); });
    return handle;
}

ControlHandle UiToolkit::CreateEditBox(const ControlPlace& place, const QString& text, int fontSize,
                                       const EditBoxLook& look, bool visible, bool disabled) {
    if (place.parent == nullptr) {
        return 0;
    }
    auto* edit = new SkinEdit(place.parent);
    // A limit of 0 or below becomes 16383, and 40000 is cut to 32767.
    const int limit = look.lengthLimit > 0 ? std::min(look.lengthLimit, 32767) : DefaultLengthLimit;
    edit->setValidator(new CharClassValidator(look.charClasses, limit, edit));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Active, QPalette::Text, FromColourRef(look.textColour));
    palette.setColor(QPalette::Inactive, QPalette::Text, FromColourRef(look.textColour));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8b, 0x9b, 0xa2));
    // Without a colour group these two colours apply to every state.
    palette.setColor(QPalette::HighlightedText, FromColourRef(look.selectedTextColour));
    palette.setColor(QPalette::Highlight, FromColourRef(look.selectionColour));
    edit->setPalette(palette);
    // Set after the validator, so the initial text is filtered; Register then stores edit->text(),
    // the filtered text, and edit boxes are never bold.
    edit->setText(text);
    const ControlHandle handle =
        state_->Register(edit, EditBoxKind, place, edit->text(),
                         std::max(fontSize, MinimumEditFontSize), false, visible, disabled);
    State* s = state_.get();
    // Keeps the mirror for other threads in step with typing.
    QObject::connect(edit, &QLineEdit::textChanged, s->context.get(),
                     [s, handle](const QString& now) { s->StoreText(handle, now); });
    s->WatchClicks(edit, handle);
    return handle;
}

ControlHandle UiToolkit::CreateLabel(const ControlPlace& place, const QString& text, int fontSize,
                                     int textStyle, bool visible, bool disabled) {
    if (place.parent == nullptr) {
        return 0;
    }
    auto* label = new SkinLabel(place.parent);
    label->setTextFormat(Qt::PlainText);  // texts come from web pages too: never markup
    label->setAlignment(AlignmentFor(textStyle));
    label->setWordWrap((textStyle & TextStyle::Wrap) != 0);
    label->setText(text);
    const ControlHandle handle =
        state_->Register(label, LabelKind, place, text, fontSize,
                         (textStyle & TextStyle::Bold) != 0, visible, disabled);
    state_->WatchClicks(label, handle);
    return handle;
}

// Null or non-top-level widgets are ignored. Framing again keeps the window's single entry,
// backdrop layer and trigger and only replaces the caption bar.
void UiToolkit::FrameWindow(QWidget* window, int options, const QString& caption,
                            int captionStyle) {
    if (window == nullptr || !window->isWindow()) {
        return;
    }
    State& s = *state_;
    // Changing window flags hides a shown window, so its visibility and geometry are saved to
    // restore below.
    const bool shown = window->isVisible();
    const QRect place = window->geometry();
    window->setWindowFlag(Qt::FramelessWindowHint, true);  // hides a shown window
    window->setWindowTitle(caption);

    const bool framedBefore =
        std::find(s.windows.begin(), s.windows.end(), QPointer<QWidget>(window)) != s.windows.end();
    if (!framedBefore) {
        s.windows.emplace_back(window);
        s.backdrops.emplace_back(new BackdropLayer(window, s.backdrop));
        new OpenEffectTrigger(window, s.openEffect);
    }
    // Removes the caption bar from any earlier call.
    qDeleteAll(window->findChildren<CaptionBar*>(Qt::FindDirectChildrenOnly));
    auto* bar = new CaptionBar(window, options, caption, captionStyle);
    QFont captionFont = bar->font();
    // The face is set by hand here: ForEachStyled only reached bars that existed when the face
    // last changed.
    captionFont.setFamily(s.face);
    bar->setFont(captionFont);
    bar->setStyleSheet(s.styleSheet);
    bar->raise();
    bar->show();
    if (auto* backdrop = window->findChild<BackdropLayer*>(QString(), Qt::FindDirectChildrenOnly)) {
        backdrop->show();
    }

    // This show() is not spontaneous, so the OpenEffectTrigger plays the open effect.
    if (shown) {
        window->setGeometry(place);
        window->show();
    }
}

// An unknown handle is ignored; an empty handler makes Fire skip the control.
void UiToolkit::SetClickHandler(ControlHandle handle, ClickHandler handler) {
    const auto found = state_->controls.find(handle);
    if (found != state_->controls.end()) {
        found->second.handler = std::move(handler);
    }
}

QString UiToolkit::GetControlText(ControlHandle handle) const {
    const std::lock_guard lock(state_->textMutex);
    const auto found = state_->texts.find(handle);
    if (found == state_->texts.end()) {
        return {};
    }
    // A deep copy made under the lock, so no text buffer is shared across threads. A shared copy
    // is safe (Qt's reference count orders the last release and its free), but that count lives
    // in the uninstrumented Qt, where ThreadSanitizer cannot see it; this lock it does see.
    return QString(found->second.constData(), found->second.size());
}

// Runs at once; unlike SetLabelState it must be called on the UI thread.
void UiToolkit::SetButtonState(ControlHandle handle, const ControlState& state) {
    state_->ApplyState(handle, state);
}

void UiToolkit::SetEditState(ControlHandle handle, const ControlState& state) {
    state_->ApplyState(handle, state);
}

// state is copied into the queued call, so the caller's ControlState may go before it runs; if the
// toolkit goes first, the call is dropped with context.
void UiToolkit::SetLabelState(ControlHandle handle, const ControlState& state) {
    State* s = state_.get();
    if (s->OnUiThread()) {
        s->ApplyState(handle, state);
        return;
    }
    // One receiver for all, so the changes arrive in the order they were asked for.
    QMetaObject::invokeMethod(
        s->context.get(), [s, handle, state] { s->ApplyState(handle, state); },
        Qt::QueuedConnection);
}

int UiToolkit::ShowMessageBox(const QString& text, int flags, const QString& title, int effect) {
    State& s = *state_;
    QWidget* owner = nullptr;
    // The owner is the first visible framed window, in framing order, else the active window,
    // which may be null.
    for (const auto& window : s.windows) {
        if (window && window->isVisible()) {
            owner = window;
            break;
        }
    }
    if (owner == nullptr) {
        owner = QApplication::activeWindow();
    }
    const MessageBoxLook look{s.face, s.styleSheet, s.backdrop, effect};
    // On the heap: the nested loop may see the owner, and with it the box, destroyed.
    QPointer<MessageBoxDialog> box = new MessageBoxDialog(owner, text, flags, title, look);
    // Read before exec because the box may not survive it.
    const bool yesNo = box->YesNo();
    const int answer = box->exec();
    // A box destroyed during exec answers as dismissed when it asked yes or no, and as OK
    // otherwise.
    if (!box) {
        return yesNo ? MessageBox::AnswerDismissed : MessageBox::AnswerOk;
    }
    delete box.data();
    return answer;
}

// Live controls and windows stay registered; the windows stop their effects, layers drop their
// picture, later shows play effect 0 and the skin is closed.
void UiToolkit::ShutdownToolkit() {
    State& s = *state_;
    for (const auto& window : s.windows) {
        if (window) {
            StopOpenEffects(window);
        }
    }
    for (const auto& layer : s.backdrops) {
        if (layer) {
            layer->ReleasePicture();
        }
    }
    s.backdrop.reset();
    *s.openEffect = 0;
    s.CloseSkin();
}

// Null both for an unknown handle and for a control whose widget is gone.
QWidget* UiToolkit::Widget(ControlHandle handle) const {
    const auto found = state_->controls.find(handle);
    return found == state_->controls.end() ? nullptr : found->second.widget.data();
}

}  // namespace app
