package com.tavo.stagekit;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.function.BooleanSupplier;

/** A host listening to the player: every callback with its value and thread. */
final class Host implements StagekitPlayerController.Listener {
    /** One callback as it arrived. */
    static final class Call {
        final String method;
        final Object value;
        final String thread;
        final boolean daemon;

        Call(String method, Object value) {
            this.method = method;
            this.value = value;
            this.thread = Thread.currentThread().getName();
            this.daemon = Thread.currentThread().isDaemon();
        }

        @Override
        public String toString() {
            return method + "(" + value + ") on " + thread;
        }
    }

    final List<Call> calls = new CopyOnWriteArrayList<>();

    @Override
    public void onPlayState(int state) {
        calls.add(new Call("setPlayState", state));
    }

    @Override
    public void onCurrentPlayTime(long ms) {
        calls.add(new Call("setCurrentPlayTime", ms));
    }

    @Override
    public void onCurrentPlayId(int id) {
        calls.add(new Call("setCurrentPlayId", id));
    }

    @Override
    public void onScreenPngFilePath(String path) {
        calls.add(new Call("setScreenPngFilePath", path));
    }

    /** A listener that records each callback here, then throws from it, as a failing host would. */
    StagekitPlayerController.Listener throwing() {
        return new StagekitPlayerController.Listener() {
            @Override
            public void onPlayState(int state) {
                Host.this.onPlayState(state);
                throw new IllegalStateException("host failed");
            }

            @Override
            public void onCurrentPlayTime(long ms) {
                Host.this.onCurrentPlayTime(ms);
                throw new IllegalStateException("host failed");
            }

            @Override
            public void onCurrentPlayId(int id) {
                Host.this.onCurrentPlayId(id);
                throw new IllegalStateException("host failed");
            }

            @Override
            public void onScreenPngFilePath(String path) {
                Host.this.onScreenPngFilePath(path);
                throw new IllegalStateException("host failed");
            }
        };
    }

    List<Call> of(String method) {
        return calls.stream().filter(c -> c.method.equals(method)).toList();
    }

    /** Polls every 20 ms; fails after timeoutMs. */
    static void waitUntil(String what, long timeoutMs, BooleanSupplier condition) throws InterruptedException {
        long end = System.nanoTime() + timeoutMs * 1_000_000;
        while (!condition.getAsBoolean()) {
            assertTrue(System.nanoTime() < end, "timed out waiting for " + what);
            Thread.sleep(20);
        }
    }

    /** A document of scene markers (they show nothing) at these times, so the film lasts last + 100 ms. */
    static String markers(int... startMs) {
        StringBuilder sprites = new StringBuilder();
        for (int i = 0; i < startMs.length; ++i) {
            if (i > 0) sprites.append(',');
            sprites.append("{\"type\":8,\"start_time\":").append(startMs[i])
                    .append(",\"duration\":0,\"source\":\"\",\"id\":").append(i + 1).append('}');
        }
        return "{\"version\":\"1\",\"design_width\":960,\"design_height\":540,\"audio\":[],\"sprite\":[" + sprites
                + "]}";
    }
}
