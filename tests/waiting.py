"""Every wait of the end-to-end tests is for a condition with a deadline."""
import time


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout=15.0, interval=0.05, what="condition"):
    """Calls condition() until it returns a truthy value; returns that value."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout:.1f} s waiting for {what} (last: {last!r})")
        time.sleep(interval)
