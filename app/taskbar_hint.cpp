/*
 * Keeps a window off X11 task bars and pagers through its _NET_WM_STATE skip states. A filter
 * object, a Qt child of the window, watches the window's Show event and writes the states into the
 * property before mapping. It then watches the native window for the first exposure after that
 * show and asks the window manager with a client message to the root. The asked_ flag resets on
 * each show, so each showing sends one request. Without the xcb platform the function does
 * nothing, and at run time a null X11 connection makes the filter let everything pass.
 */
#include "app/taskbar_hint.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace app {

#if QT_CONFIG(xcb)
namespace {

// Creates the atom when it does not exist yet (the only-if-exists flag is 0), and a failed request
// gives XCB_ATOM_NONE. xcb allocates the reply with malloc, so it is freed here.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Null when the application is not running on the X11 platform, which turns every filter call into
// a no-op.
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

const char* const kSkipStates[] = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};

// Before mapping: added to what the property already holds, which Qt merges its own states
// into as it maps the window.
void SetSkipStates(xcb_connection_t* connection, xcb_window_t id) {
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) {
        return;
    }
    std::vector<xcb_atom_t> states;
    // Reads up to 1024 32-bit values of the present state list, so states already set by Qt or
    // others are kept when the property is replaced.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The value length is in bytes, and dividing by 4 gives the number of 32-bit atoms.
            states.assign(held, held + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (const char* name : kSkipStates) {
        const xcb_atom_t wanted = Atom(connection, name);
        // Each skip state is added only once, and is left out when its atom could not be interned.
        if (wanted != XCB_ATOM_NONE &&
            std::find(states.begin(), states.end(), wanted) == states.end()) {
            states.push_back(wanted);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

// Once mapped: the window manager is asked, as it owns the states of a managed window.
void AskForSkipStates(xcb_connection_t* connection, xcb_window_t id) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = Atom(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = Atom(connection, kSkipStates[0]);
    message.data.data32[2] = Atom(connection, kSkipStates[1]);
    message.data.data32[3] = 1;  // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Sent to the root window with the substructure masks, so that the window manager, which
    // listens there, receives the request.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Watches the window's showing and its native window's first exposure after each.
class SkipTaskBar : public QObject {
  public:
    explicit SkipTaskBar(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr) {
            return false;
        }
        if (watched == &window_ && event->type() == QEvent::Show) {
            // Sent before the native window is mapped.
            SetSkipStates(connection, xcb_window_t(window_.winId()));
            // The native window may not exist before the first show, so its filter is installed
            // here, once, guarded by watching_.
            if (QWindow* native = window_.windowHandle(); native != nullptr && !watching_) {
                native->installEventFilter(this);
                watching_ = true;
            }
            // Each show re-arms the request for the next exposure.
            asked_ = false;
        } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose &&
                   !asked_ && window_.windowHandle()->isExposed()) {
            asked_ = true;
            AskForSkipStates(connection, xcb_window_t(window_.winId()));
        }
        // Every path returns false, so the filter only observes and no event is consumed.
        return false;
    }

  private:
    QWidget& window_;
    bool watching_ = false;
    bool asked_ = false;
};

}  // namespace

void KeepOffTaskBar(QWidget& window) {
    // The object is owned by the window as its Qt child and is deleted with it.
    new SkipTaskBar(window);
}

#else

void KeepOffTaskBar(QWidget&) {}

#endif

}  // namespace app
