#include "app/main_window_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QShortcut>
#include <functional>

#include "app/control_handles.h"
#include "app/harvest_control.h"
#include "app/toolkit/ui_toolkit.h"

namespace app {

namespace {

// A click as the keyboard gives it: through the button, so a disabled one takes none.
void ClickButton(UiToolkit& toolkit, ControlHandle button) {
    if (auto* widget = qobject_cast<QAbstractButton*>(toolkit.Widget(button))) {
        widget->click();
    }
}

bool Idle(const UiToolkit& toolkit, ControlHandle startButton) {
    // The run state is StartButton's caption.
    return toolkit.GetControlText(startButton) == QString::fromUtf8(kIdleCaption);
}

// Enter (either key) in an edit box clicks a button, when `when` allows.
class EnterClicks : public QObject {
  public:
    EnterClicks(
        QWidget* edit, UiToolkit& toolkit, ControlHandle button,
        std::function<bool()> when = [] { return true; })
        : QObject(edit), toolkit_(toolkit), button_(button), when_(std::move(when)) {
        edit->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            modifiers != Qt::NoModifier) {
            return false;
        }
        if (when_()) {
            ClickButton(toolkit_, button_);
        }
        return true;
    }

  private:
    UiToolkit& toolkit_;
    ControlHandle button_;
    std::function<bool()> when_;
};

}  // namespace

void BindMainWindowKeys(QWidget& window, UiToolkit& toolkit, const ControlHandles& handles) {
    const ControlHandle order[] = {handles.ForumEdit(),      handles.PagesEdit(),
                                   handles.StartButton(),    handles.PerRowEdit(),
                                   handles.AvatarSizeEdit(), handles.PreviewButton(),
                                   handles.SaveButton()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(toolkit.Widget(order[i]), toolkit.Widget(order[i + 1]));
    }

    // Enter starts a harvest; it never stops one (that is Esc's, or the button's).
    const ControlHandle start = handles.StartButton();
    const auto idle = [&toolkit, start] { return Idle(toolkit, start); };
    new EnterClicks(toolkit.Widget(handles.ForumEdit()), toolkit, start, idle);
    new EnterClicks(toolkit.Widget(handles.PagesEdit()), toolkit, start, idle);
    new EnterClicks(toolkit.Widget(handles.PerRowEdit()), toolkit, handles.PreviewButton());
    new EnterClicks(toolkit.Widget(handles.AvatarSizeEdit()), toolkit, handles.PreviewButton());

    // Saving is asked for from whichever window of the program is in front.
    auto* save = new QShortcut(QKeySequence::Save, &window);
    save->setContext(Qt::ApplicationShortcut);
    QObject::connect(save, &QShortcut::activated, &window,
                     [&toolkit, button = handles.SaveButton()] { ClickButton(toolkit, button); });

    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(stop, &QShortcut::activated, &window, [&toolkit, start] {
        if (!Idle(toolkit, start)) {
            ClickButton(toolkit, start);
        }
    });
}

}  // namespace app
