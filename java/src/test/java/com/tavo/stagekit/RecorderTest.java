package com.tavo.stagekit;

import static com.tavo.stagekit.StagekitRecorderController.COLOR_FORMAT_YUV420_PLANAR;
import static com.tavo.stagekit.StagekitRecorderController.COLOR_FORMAT_YUV420_SEMI_PLANAR;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.Arrays;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Recording while a film plays: frames pulled from Java, and the pull's bounds. */
class RecorderTest {
    private static final int WIDTH = 320;
    private static final int HEIGHT = 180;
    private static final int FRAME_BYTES = WIDTH * HEIGHT * 3 / 2;
    private static final byte UNTOUCHED = 0x5A;

    @TempDir
    Path dir;

    @BeforeAll
    static void startEngine() {
        assertEquals(0, TavoNativeInterface.nativeEngineStart(960, 540));
    }

    @AfterAll
    static void stopEngine() {
        TavoNativeInterface.nativeEngineStop();
    }

    @BeforeEach
    void play() throws Exception {
        StagekitPlayerController.nativeSetParams1("", Host.markers(0, 60000), dir + "/", true, true);
        Host.waitUntil("the duration", 5000, () -> StagekitPlayerController.nativeGetDuration() > 0);
        StagekitPlayerController.nativePlay(false);
        // Past 0: frames at play time 0 all pass the recorder's 54 ms gate and share their stamp.
        Host.waitUntil("play time", 5000, () -> StagekitPlayerController.nativeGetCurrentPlayTime() >= 100);
    }

    @AfterEach
    void stop() {
        StagekitRecorderController.nativeStopRecord();
        StagekitPlayerController.nativeStop();
    }

    private static byte[] untouched(int size) {
        byte[] buffer = new byte[size];
        Arrays.fill(buffer, UNTOUCHED);
        return buffer;
    }

    /** Pulls and returns {stamp, milliseconds the pull took}. */
    private static long[] pull(byte[] buffer, int length) {
        long start = System.nanoTime();
        long stamp = StagekitRecorderController.nativeGetVideoRawData(buffer, length);
        return new long[] {stamp, (System.nanoTime() - start) / 1_000_000};
    }

    private static void assertAll(byte expected, byte[] buffer, int from, int to, String what) {
        for (int i = from; i < to; ++i) assertEquals(expected, buffer[i], what + " at " + i);
    }

    @ParameterizedTest(name = "colour format {0}")
    @ValueSource(ints = {COLOR_FORMAT_YUV420_PLANAR, COLOR_FORMAT_YUV420_SEMI_PLANAR})
    void framesOfTheBlackSceneComeWithRisingPlayTimeStamps(int colorFormat) {
        StagekitRecorderController.nativeStartRecord(WIDTH, HEIGHT, colorFormat);
        long previous = -1;
        for (int i = 0; i < 5; ++i) {
            byte[] frame = untouched(FRAME_BYTES);
            long stamp = StagekitRecorderController.nativeGetVideoRawData(frame, FRAME_BYTES);
            assertTrue(stamp > previous, "stamp " + stamp + " after " + previous);
            previous = stamp;
            // Black in limited-range YUV: luma 16, both chroma 128, in either layout.
            assertAll((byte) 16, frame, 0, WIDTH * HEIGHT, "luma");
            assertAll((byte) 128, frame, WIDTH * HEIGHT, FRAME_BYTES, "chroma");
        }
    }

    @Test
    void thePullCopiesNoMoreThanTheArrayAndTheFrameHold() {
        StagekitRecorderController.nativeStartRecord(WIDTH, HEIGHT, COLOR_FORMAT_YUV420_PLANAR);
        byte[] small = untouched(100);
        assertTrue(StagekitRecorderController.nativeGetVideoRawData(small, FRAME_BYTES) >= 0);
        assertAll((byte) 16, small, 0, small.length, "the short array");

        byte[] large = untouched(FRAME_BYTES * 2);
        assertTrue(StagekitRecorderController.nativeGetVideoRawData(large, large.length) >= 0);
        assertAll((byte) 16, large, 0, WIDTH * HEIGHT, "the frame");
        assertAll(UNTOUCHED, large, FRAME_BYTES, large.length, "past the frame");

        byte[] partial = untouched(FRAME_BYTES);
        assertTrue(StagekitRecorderController.nativeGetVideoRawData(partial, 10) >= 0);
        assertAll((byte) 16, partial, 0, 10, "the asked length");
        assertAll(UNTOUCHED, partial, 10, FRAME_BYTES, "past the asked length");
    }

    @Test
    void withoutAFrameThePullSaysSo() {
        long[] notRecording = pull(untouched(FRAME_BYTES), FRAME_BYTES);
        assertEquals(-1, notRecording[0], "not recording");
        assertTrue(notRecording[1] < 900, "not recording: nothing is waited for");
        StagekitRecorderController.nativeStartRecord(WIDTH, HEIGHT, 20);
        long[] unknownFormat = pull(untouched(FRAME_BYTES), FRAME_BYTES);
        assertEquals(-1, unknownFormat[0], "format 20 records nothing");
        assertTrue(unknownFormat[1] < 900, "and nothing is waited for");

        StagekitRecorderController.nativeStartRecord(WIDTH, HEIGHT, COLOR_FORMAT_YUV420_PLANAR);
        assertTrue(StagekitRecorderController.nativeGetVideoRawData(untouched(FRAME_BYTES), FRAME_BYTES) >= 0);
        assertEquals(-1, pull(null, FRAME_BYTES)[0], "a null buffer");

        StagekitPlayerController.nativePause(); // nothing is captured while paused
        byte[] buffer = untouched(FRAME_BYTES);
        long[] result;
        int pulls = 0;
        do {
            result = pull(buffer, FRAME_BYTES); // what was queued before the pause comes first
            Arrays.fill(buffer, UNTOUCHED);
        } while (result[0] >= 0 && ++pulls < 40);
        assertEquals(-1, result[0]);
        result = pull(buffer, FRAME_BYTES);
        assertEquals(-1, result[0]);
        assertTrue(result[1] >= 900, "the pull waited for a frame: " + result[1] + " ms");
        assertAll(UNTOUCHED, buffer, 0, FRAME_BYTES, "no frame, no bytes");
        long[] nullBuffer = pull(null, FRAME_BYTES);
        assertEquals(-1, nullBuffer[0]);
        assertTrue(nullBuffer[1] < 900, "a null buffer does not wait on the queue: " + nullBuffer[1] + " ms");

        StagekitRecorderController.nativeStopRecord();
        long[] stopped = pull(buffer, FRAME_BYTES);
        assertEquals(-1, stopped[0]);
        assertTrue(stopped[1] < 900, "stopped: nothing is waited for");
    }
}
