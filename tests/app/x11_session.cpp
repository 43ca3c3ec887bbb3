/*
 * Gives the X11 app tests a shared skip reason and direct reads of the X server behind the Qt
 * application. Each query asks Qt for the xcb connection again, so a QApplication must exist
 * first. Property names become atoms before properties are read.
 */
#include "tests/app/x11_session.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTest>
#include <cstdlib>
#include <cstring>

namespace app_test {
namespace {

// Null when Qt runs on a platform other than xcb.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

std::uint32_t RootWindow() {
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

std::string& X11SkipReason() {
    static std::string reason;
    return reason;
}

std::uint32_t AtomNamed(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    // A failed request gives no reply and reads as XCB_ATOM_NONE.
    const std::uint32_t atom = reply != nullptr ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> WindowProperty(std::uint32_t id, const char* name) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection(),
        xcb_get_property(Connection(), 0, id, AtomNamed(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    // Other formats read as empty. The value length counts bytes, so 12 bytes give three values.
    if (reply != nullptr && reply->format == 32) {
        const auto* held = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(held, held + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool Viewable(std::uint32_t id) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        Connection(), xcb_get_window_attributes(Connection(), id), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool WaitForWindowManager() {
    if (Connection() == nullptr) {
        return false;
    }
    // Polls the root window for up to 20 seconds while Qt events keep running.
    return QTest::qWaitFor(
        [] { return !WindowProperty(RootWindow(), "_NET_SUPPORTING_WM_CHECK").empty(); }, 20000);
}

}  // namespace app_test
