"""Settings of the farm, read from the environment of each process (client and workers)."""

import os
import shutil

DEFAULT_BROKER = "redis://127.0.0.1:6379/0"
DEFAULT_TIME_LIMIT_S = 3600


def broker_url():
    return os.environ.get("TAVO_FARM_BROKER", DEFAULT_BROKER)


def store():
    """The shared folder where stories and films live (an NFS mount or any shared store)."""
    return os.path.realpath(os.environ.get("TAVO_FARM_STORE", os.getcwd()))


def program():
    """The `tavo` program a worker runs."""
    named = os.environ.get("TAVO_PROGRAM")
    if named:
        return named
    return shutil.which("tavo") or "tavo"


def time_limit_s():
    """How long one task may run before it is killed."""
    return int(os.environ.get("TAVO_FARM_TIME_LIMIT", DEFAULT_TIME_LIMIT_S))


def visibility_timeout_s():
    """How long Redis keeps a message that a worker took but did not acknowledge.

    Tasks are acknowledged only when they end, so a task whose whole worker died
    returns to the queue after this time. It must be longer than any task runs,
    or a slow task would be handed to a second worker while the first still works.
    """
    named = os.environ.get("TAVO_FARM_VISIBILITY_TIMEOUT")
    if named:
        return int(named)
    return time_limit_s() + 600
