#pragma once

// The main window and the preview window as a pair: the preview docks to the right edge of the
// main window with a small gap, follows it while docked, and snaps back into its docked place
// when either window brings them near.

class QWidget;

namespace app {

inline constexpr int DockGap = 5;
inline constexpr int DockTolerance = 19;

class WindowPair {
  public:
    explicit WindowPair(QWidget& mainWindow) : main_(mainWindow) {}

    // Set once, when the preview window is created.
    void SetPreview(QWidget* preview) { preview_ = preview; }
    bool PreviewDocked() const { return docked_; }

    // Moves the preview window to its docked place: left first, then top.
    void SnapPreview();

    void OnPreviewCreated();
    void OnPreviewMoved();
    void OnMainWindowMoved();
    // The main window was minimised (true) or restored: the preview is hidden with it and shown
    // again, at its place and docked as it was, when it comes back.
    void OnMainWindowMinimised(bool minimised);

  private:
    // Both offsets within DockTolerance of the docked place.
    bool Near() const;

    QWidget& main_;
    QWidget* preview_ = nullptr;
    bool docked_ = false;
    // The preview's own moves during a snap are not judged: the snap ends docked.
    bool snapping_ = false;
    // The preview was hidden because the main window was minimised.
    bool hiddenWithMain_ = false;
};

}  // namespace app
