"""A real Redis and two real Celery workers for the farm's tests, on this machine only."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pytest

FARM = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(FARM)
# Tasks given back by a dead worker return after this; renders in these tests take a few seconds.
VISIBILITY_TIMEOUT_S = 20


def _program():
    named = os.environ.get("TAVO_PROGRAM")
    if named:
        return os.path.realpath(named)
    built = os.path.join(ROOT, "build", "tavo")
    if not os.path.exists(built):
        pytest.fail("no tavo program: build it or set TAVO_PROGRAM")
    return built


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for(predicate, timeout_s, what):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


class Farm:
    def __init__(self, store, env):
        self.store = store
        self.env = env
        self.workers = {}

    def start_worker(self, name):
        log = open(os.path.join(self.store, "..", "%s.log" % name), "ab")
        self.workers[name] = subprocess.Popen(
            [sys.executable, "-m", "celery", "-A", "tavo_farm.app", "worker", "--concurrency", "1",
             "--prefetch-multiplier", "1", "-O", "fair", "--loglevel", "INFO", "--hostname", "%s@%%h" % name],
            env=self.env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        _wait_for(lambda: b"ready." in open(log.name, "rb").read(), 60, "worker %s" % name)

    def kill_worker(self, name):
        worker = self.workers.pop(name)
        os.killpg(worker.pid, signal.SIGKILL)
        worker.wait()

    def stop(self):
        for worker in self.workers.values():
            try:
                os.killpg(worker.pid, signal.SIGTERM)
                worker.wait(timeout=20)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                os.killpg(worker.pid, signal.SIGKILL)
                worker.wait()

    def run(self, *args, check=True):
        """Runs the `tavo` program on the machine itself (the single-machine reference)."""
        return subprocess.run([self.env["TAVO_PROGRAM"]] + list(args), check=check, capture_output=True,
                              cwd=self.store)


# The farm's settings come from the environment when tavo_farm is first imported: set
# them before any test module imports it.
BASE = tempfile.mkdtemp(prefix="tavo-farm-test-")
STORE = os.path.join(BASE, "store")
PORT = _free_port()
os.environ.update({"TAVO_FARM_BROKER": "redis://127.0.0.1:%d/0" % PORT, "TAVO_FARM_STORE": STORE,
                   "TAVO_FARM_VISIBILITY_TIMEOUT": str(VISIBILITY_TIMEOUT_S), "TAVO_FARM_TIME_LIMIT": "600"})
sys.path.insert(0, FARM)


@pytest.fixture(scope="session")
def farm():
    if not shutil.which("redis-server"):
        pytest.skip("redis-server is not installed (scripts/install-deps installs it)")
    base, store, port = BASE, STORE, PORT
    os.makedirs(store)
    redis = subprocess.Popen(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--save", "",
                              "--appendonly", "no"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["TAVO_PROGRAM"] = _program()
    env = dict(os.environ)
    env["PYTHONPATH"] = FARM
    with socket.socket() as probe:
        _wait_for(lambda: probe.connect_ex(("127.0.0.1", port)) == 0, 20, "redis")
    instance = Farm(store, env)
    try:
        instance.start_worker("one")
        instance.start_worker("two")
        yield instance
    finally:
        instance.stop()
        redis.terminate()
        redis.wait()
        shutil.rmtree(base, ignore_errors=True)
