#pragma once

class QWidget;

namespace app {

// Plays the opening animation `effect` (1 to 8 or 10; anything else plays none) over `window`,
// which is being shown; a window too large to picture (WithinPictureBound) opens plainly. The
// animation runs on a layer inside the window, so the window itself keeps its place, size and
// opacity throughout; the layer goes when the animation ends, is stopped, or the window hides.
void PlayOpenEffect(QWidget* window, int effect);

// Ends at once every opening animation still running in `window`.
void StopOpenEffects(QWidget* window);

// How long an opening animation lasts.
inline constexpr int OpenEffectMilliseconds = 200;

}  // namespace app
