#pragma once

// What the X11 app tests share: why they skip, and a look at the server's window properties.

#include <cstdint>
#include <string>
#include <vector>

namespace app_test {

// Empty when an X server with a window manager is there for the tests.
std::string& X11SkipReason();
// Waits until a window manager has announced itself on the root window.
bool WaitForWindowManager();

// The 32-bit values a property of window `id` holds (empty when it has none).
std::vector<std::uint32_t> WindowProperty(std::uint32_t id, const char* name);
std::uint32_t AtomNamed(const char* name);
std::uint32_t RootWindow();
// Whether the window is mapped and shown.
bool Viewable(std::uint32_t id);

}  // namespace app_test
