"""Waiting for a tree to be drawn on a virtual desktop, for ./run's screenshot (Wine or native)."""
import time

# A tree covers this share of its rectangle at least (Fernlight, the smallest, about 40 %).
LEAST_COVER = 0.10


def wait_drawn(desk, name, rect, timeout_error, timeout=30):
    """The screenshot once the tree is drawn. A window appears before its picture does, so wait
    until two screenshots in a row both show the tree over at least LEAST_COVER of its
    rectangle, and cover shares that agree within a few per cent (an animated tree changes
    from frame to frame, but not by much). Raises timeout_error when that does not come."""
    deadline = time.monotonic() + timeout
    last = 0.0  # no screenshot yet
    while True:
        shot = desk.screenshot(name)
        cover = 1.0 - shot.wall_share(rect)
        if min(cover, last) >= LEAST_COVER and abs(cover - last) <= 0.03:
            return shot
        if time.monotonic() > deadline:
            raise timeout_error(f"{name} was not drawn within {timeout} s: it covers {cover:.0%} of its "
                                f"window (before: {last:.0%})")
        last = cover
        time.sleep(0.2)
