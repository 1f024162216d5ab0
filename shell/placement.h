#pragma once
// Where a tree goes when it starts: at random (an extra tree), back to its stored
// position pulled onto the screen when too far off, or the bottom-right corner of the
// work area on a first run. Only the work area's extents are used, never its origin.
// Positions and sizes are physical pixels of the virtual screen.
#include <functional>
#include <span>
#include <vector>

namespace shell {

// A rectangle of the virtual screen; right and bottom lie just outside it.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Measures {
    int workWidth = 0, workHeight = 0;     // work area of the primary screen: right - left, bottom - top
    int screenWidth = 0, screenHeight = 0; // primary screen
};

struct Position {
    int left = 0, top = 0;
    bool operator==(const Position&) const = default;
};

// A stored Left lying more than 70 pixels off the left edge, or closer than 30 pixels to
// the right edge of the primary screen (or beyond), comes back to 550; the bounds stay.
int CorrectLeft(int left, int screenWidth);
// The same for Top: more than 140 pixels above, or within 30 pixels of the bottom: 350.
int CorrectTop(int top, int screenHeight);

// True when a stored position lies on the monitor by the margins above: Left from the
// monitor's left - 70 to its right - 30, Top from its top - 140 to its bottom - 30.
bool OnMonitor(Position p, const Rect& monitor);
// A stored position that lies on some monitor (the primary one among them) stays as it
// is. Any other is corrected against the primary screen, each axis on its own
// (CorrectLeft, CorrectTop). With the primary screen as the only monitor this is the
// primary screen's rule alone.
Position CorrectStoredPosition(Position stored, const Measures& m, std::span<const Rect> monitors);

// Where a tree goes when it moves to a monitor of another scale and takes the size of
// that monitor's set (width x height). The system suggests a rectangle for the new scale;
// the tree's own size may differ from it a little. While the cursor lies inside the
// suggested rectangle (the tree is being dragged across), the point of the tree under
// the cursor stays under it; otherwise the tree is centred on the suggested rectangle.
Position PlaceAtNewScale(const Rect& suggested, int width, int height, const Position* cursor);

// The right edge 5 pixels inside the work-area width, the bottom at its height.
Position FirstRunPosition(const Measures& m, int width, int height);

// A desktop of monitors anywhere on the root window (an X11 desktop): the primary monitor
// need not start at 0, 0, and its work area need not either (a top bar moves it down).
struct Desktop {
    Rect workArea;              // of the primary monitor
    Rect primary;               // the primary monitor
    std::vector<Rect> monitors; // all of them, the primary among them
};

// The rules above on such a desktop: the first-run corner and the random place lie in the
// primary monitor's work area, with its left and top; a stored place is kept on any monitor
// and otherwise corrected against the primary monitor, counted from its corner.
Position FirstRunPlace(const Desktop& d, int width, int height);
Position RandomPlace(const Desktop& d, int width, int height, const std::function<int(int)>& random);
Position CorrectedPlace(Position stored, const Desktop& d);

// A random number below range for range > 0; 0 for a zero or negative range (a tree
// larger than the work area), without drawing a number.
int RandomBelow(int range, const std::function<int(int)>& random);
// Left first, then Top, each drawn below its free range.
Position RandomPosition(const Measures& m, int width, int height, const std::function<int(int)>& random);

} // namespace shell
