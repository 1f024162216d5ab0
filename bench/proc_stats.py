"""What the kernel counts for running processes, shared by the benchmarks."""
import os


def cpu_ns(pids):
    """CPU time of every live thread of the processes, in nanoseconds (the scheduler's own count,
    much finer than the clock ticks of /proc/PID/stat)."""
    total = 0
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
    return total
