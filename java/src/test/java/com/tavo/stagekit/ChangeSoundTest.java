package com.tavo.stagekit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The voice changer from Java: the speed mapping, one "changeSoundFinish" per file, release. */
class ChangeSoundTest {
    @TempDir
    Path dir;

    /** What one "changeSoundFinish" brought, and on which thread. */
    static final class Result {
        final boolean success;
        final long durationMs;
        final String path;
        final Thread thread;

        Result(boolean success, long durationMs, String path) {
            this.success = success;
            this.durationMs = durationMs;
            this.path = path;
            this.thread = Thread.currentThread();
        }
    }

    private final List<Result> results = new CopyOnWriteArrayList<>();

    @BeforeEach
    void verboseLog() {
        StagekitPlayerController.nativeSetLogLevel(3);
        LogFile.path();
    }

    @AfterEach
    void removeListener() {
        NativeChangeSound.setListener(null);
    }

    private CountDownLatch collect(int expected) {
        CountDownLatch done = new CountDownLatch(expected);
        NativeChangeSound.setListener((success, durationMs, path) -> {
            results.add(new Result(success, durationMs, path));
            done.countDown();
        });
        return done;
    }

    private Path tone(String name, int ms) throws Exception {
        Path path = dir.resolve(name);
        Files.createDirectories(path.getParent());
        TestAudio.writeTone(path, 440, ms);
        return path;
    }

    @ParameterizedTest(name = "speed {0} -> tempo {1}")
    @CsvSource({"1, 1.00, 1980", "0.8, -10.00, 2222", "0.5, -25.00, 2667", "2, 100.00, 1000"})
    void speedBecomesTheTempoChangeAndTheResultLength(double speed, String tempo, long changedMs) throws Exception {
        Path voice = tone("voice.wav", 2000);
        CountDownLatch done = collect(1);
        long mark = LogFile.mark();
        long handle = NativeChangeSound.nativeChangeSound(new Object[] {new AudioItem(voice.toString(), 0, 2000)}, 0,
                speed);
        assertNotEquals(0, handle);
        assertTrue(done.await(60, TimeUnit.SECONDS));
        NativeChangeSound.nativeChangeSoundRelease(handle);

        assertEquals(1, LogFile.linesSince(mark, "change sound pitch:0.00 tempo:" + tempo).size(),
                LogFile.linesSince(mark, "tempo:").toString());
        Result result = results.get(0);
        assertTrue(result.success);
        // 50 ms more than the audio, less what the processor still held at the end.
        assertEquals(changedMs + 50, result.durationMs, 120);
        TestAudio.Pcm changed = TestAudio.readWav(dir.resolve("voice_change.wav"));
        assertEquals(result.durationMs - 50, changed.durationMs(), 5);
        assertEquals(440, changed.frequencyHz(), 440 * 0.02, "the pitch is kept");
        assertTrue(Files.size(dir.resolve("voice_change.mp3")) > 0);
    }

    @Test
    void eachFileIsReportedOnceFromTheLibrarysDaemonThread() throws Exception {
        Path first = tone("first.wav", 500);
        Path second = tone("\u58f0\u97f3 \ud83c\udfa4/\u7b2c\u4e8c.wav", 700); // 声音 🎤/第二.wav
        Path missing = dir.resolve("missing.wav");
        Object[] items = {new AudioItem(first.toString(), 0, 0), null, "not an item", new Object(),
                          new AudioItem(missing.toString(), 0, 0), new AudioItem(second.toString(), 0, 0)};
        CountDownLatch done = collect(3);
        long handle = NativeChangeSound.nativeChangeSound(items, 3, 1);
        assertTrue(done.await(60, TimeUnit.SECONDS));
        NativeChangeSound.nativeChangeSoundRelease(handle);

        assertEquals(3, results.size());
        assertEquals(first.toString(), results.get(0).path);
        assertTrue(results.get(0).success);
        assertEquals(missing.toString(), results.get(1).path);
        assertFalse(results.get(1).success, "a file that cannot be read is reported as failed");
        assertEquals(0, results.get(1).durationMs);
        assertEquals(second.toString(), results.get(2).path, "the path comes back unchanged");
        assertTrue(results.get(2).success);
        for (Result r : results) {
            assertNotEquals(Thread.currentThread(), r.thread);
            assertTrue(r.thread.isDaemon(), "native threads attach as daemons");
        }
        assertTrue(Files.exists(second.resolveSibling("\u7b2c\u4e8c_change.mp3")));
        TestAudio.Pcm higher = TestAudio.readWav(second.resolveSibling("\u7b2c\u4e8c_change.wav"));
        assertEquals(440 * Math.pow(2, 3 / 12.0), higher.frequencyHz(), 10, "three semitones up");
    }

    @Test
    void anExceptionInTheListenerIsClearedAndLogged() throws Exception {
        Path a = tone("a.wav", 300);
        Path b = tone("b.wav", 300);
        CountDownLatch calls = new CountDownLatch(2);
        NativeChangeSound.setListener((success, durationMs, path) -> {
            calls.countDown();
            throw new IllegalStateException("host failed");
        });
        long mark = LogFile.mark();
        long handle = NativeChangeSound.nativeChangeSound(
                new Object[] {new AudioItem(a.toString(), 0, 0), new AudioItem(b.toString(), 0, 0)}, 0, 1);
        assertTrue(calls.await(60, TimeUnit.SECONDS), "the second file is still reported");
        NativeChangeSound.nativeChangeSoundRelease(handle);
        assertEquals(2, LogFile.linesSince(mark, "WARNING").stream().filter(l -> l.contains("changeSoundFinish")).count());
    }

    @Test
    void aNullArrayChangesNothing() throws Exception {
        collect(1);
        long handle = NativeChangeSound.nativeChangeSound(null, 0, 1);
        assertNotEquals(0, handle);
        NativeChangeSound.nativeChangeSoundRelease(handle);
        assertTrue(results.isEmpty());
        try (var files = Files.list(dir)) {
            assertFalse(files.findAny().isPresent());
        }
    }
}
