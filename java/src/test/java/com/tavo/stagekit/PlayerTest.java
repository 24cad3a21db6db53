package com.tavo.stagekit;

import static com.tavo.stagekit.StagekitPlayerController.STATE_FINISH;
import static com.tavo.stagekit.StagekitPlayerController.STATE_IDLE;
import static com.tavo.stagekit.StagekitPlayerController.STATE_INITED;
import static com.tavo.stagekit.StagekitPlayerController.STATE_PAUSE;
import static com.tavo.stagekit.StagekitPlayerController.STATE_PLAY;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The player driven from Java through the headless engine the library runs on its own GL thread. */
class PlayerTest {
    @TempDir
    Path dir;

    private final Host host = new Host();

    @BeforeAll
    static void startEngine() {
        assertArrayEquals(new int[] {8, 8, 8, 8, 24, 8}, TavoNativeInterface.getGLContextAttrs());
        assertEquals(0, TavoNativeInterface.nativeEngineStart(960, 540));
        assertEquals(-1, TavoNativeInterface.nativeEngineStart(960, 540), "the engine already runs");
        LogFile.path();
    }

    @AfterAll
    static void stopEngine() {
        StagekitPlayerController.nativeStop();
        TavoNativeInterface.nativeEngineStop();
        TavoNativeInterface.nativeEngineStop();
    }

    @BeforeEach
    void listen() {
        StagekitPlayerController.setListener(host);
    }

    @AfterEach
    void stopPlayer() {
        StagekitPlayerController.nativeStop();
        StagekitPlayerController.setListener(null);
    }

    private static long duration() {
        return StagekitPlayerController.nativeGetDuration();
    }

    private static int state() {
        return StagekitPlayerController.nativeGetPlayerState();
    }

    @Test
    void aFilmPlaysToItsEndWithTheCallbacksOnTheirThreads() throws Exception {
        assertEquals("1.1.2", StagekitPlayerController.nativeGetLibVersion());
        StagekitPlayerController.nativeStop();
        assertEquals(-1, StagekitPlayerController.nativeSeek(500), "nothing to seek in");

        assertEquals(0, StagekitPlayerController.nativeSetParams1("", Host.markers(0, 1000, 2000), dir + "/", true,
                true));
        assertEquals(STATE_INITED, state());
        assertEquals(-1, StagekitPlayerController.nativeSeekId(2), "not before play");
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        assertEquals(2100, duration());

        StagekitPlayerController.nativePlay(false);
        assertEquals(STATE_PLAY, state());
        Host.waitUntil("play time", 5000, () -> StagekitPlayerController.nativeGetCurrentPlayTime() >= 300);
        StagekitPlayerController.nativePause();
        assertEquals(STATE_PAUSE, state());
        StagekitPlayerController.nativeResume();
        assertEquals(STATE_PLAY, state());
        assertEquals(0, StagekitPlayerController.nativeSeek(1500));
        assertEquals(STATE_PAUSE, state(), "a seek leaves the player paused");
        assertEquals(0, StagekitPlayerController.nativeSeekId(2));
        StagekitPlayerController.nativeResume();
        Host.waitUntil("the end", 10000, () -> state() == STATE_FINISH);
        Host.waitUntil("the finish callback", 2000, () -> !host.of("setPlayState").isEmpty());

        List<Host.Call> states = host.of("setPlayState");
        assertEquals(1, states.size(), states.toString());
        assertEquals(STATE_FINISH, states.get(0).value);
        assertEquals("tavo-core", states.get(0).thread);
        assertTrue(states.get(0).daemon);

        List<Host.Call> times = host.of("setCurrentPlayTime");
        assertTrue(times.size() >= 10, times.size() + " time reports");
        long previous = -1;
        for (Host.Call call : times) {
            assertEquals("tavo-gl", call.thread);
            long ms = (Long) call.value;
            assertTrue(ms >= 0 && ms <= 2100, call.toString());
            previous = ms;
        }
        assertTrue(previous >= 1500, "reports reach the end: " + previous);
        assertTrue(host.of("setCurrentPlayId").isEmpty(), "nothing reports item ids");

        StagekitPlayerController.nativeStop();
        assertEquals(STATE_IDLE, state());
    }

    @Test
    void theDataSourceRaisesALoweredLogLevelToDebug() throws Exception {
        long mark = LogFile.mark();
        StagekitPlayerController.nativeSetLogLevel(0);
        StagekitPlayerController.nativeSeek(1);
        assertTrue(LogFile.linesSince(mark, "TavoSeek").isEmpty(), "DEBUG is off at level 0");

        StagekitPlayerController.nativeSetParams("", Host.markers(0, 500), dir + "/");
        StagekitPlayerController.nativeSeek(1);
        List<String> lines = LogFile.linesSince(mark);
        assertTrue(lines.stream().anyMatch(l -> l.contains("DEBUG") && l.contains("TavoSetDataSource strcCapPath:")));
        assertTrue(lines.stream().anyMatch(l -> l.contains("DEBUG") && l.contains("TavoSeek")), lines.toString());
    }

    @Test
    void aScenarioPathInAnyScriptIsRead() throws Exception {
        Path folder = Files.createDirectories(dir.resolve("\u5267\u672c \ud83c\udfac")); // 剧本 🎬
        Path document = folder.resolve("\u6545\u4e8b\ud83d\ude00.json"); // 故事😀.json
        Files.write(document, Host.markers(0, 1200).getBytes(StandardCharsets.UTF_8));
        long mark = LogFile.mark();
        assertEquals(0, StagekitPlayerController.nativeSetParams1(document.toString(), "", dir + "/", true, true));
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        assertEquals(1300, duration(), "the document was found and parsed");
        assertEquals(1, LogFile.linesSince(mark, "ParseJsonData " + document).size(), "and logged as it is");

        StagekitPlayerController.nativeSetParams(document.toString(), "", dir + "/");
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        assertTrue(duration() > 1300, "without the two flags the credits follow the film: " + duration());
    }

    @Test
    void eachTextItemsScreenshotIsReportedWithItsPath() throws Exception {
        String line = "\u5c0f\u732b\u8bf4\uff1a\u4f60\u597d \ud83d\udc31"; // 小猫说：你好 🐱
        String text = "{\"type\":5,\"start_time\":%d,\"duration\":800,\"source\":\"%s\",\"id\":%d,"
                + "\"private\":{\"type\":2,\"align_type\":1}}";
        String json = "{\"version\":\"1\",\"design_width\":960,\"design_height\":540,\"sprite\":["
                + "{\"type\":8,\"start_time\":0,\"duration\":0,\"source\":\"\",\"id\":3},"
                + String.format(text, 100, line, 40) + "," + String.format(text, 1000, "second", 41) + ","
                + "{\"type\":8,\"start_time\":2000,\"duration\":0,\"source\":\"\",\"id\":4}]}";
        Path shots = Files.createDirectories(dir.resolve("\u622a\u56fe \ud83d\udcf8")); // 截图 📸
        Files.write(shots.resolve("old.png"), new byte[] {1});
        long mark = LogFile.mark();
        StagekitPlayerController.nativeSetParams1("", json, shots + "/", true, true);
        assertTrue(Files.notExists(shots.resolve("old.png")), "the last scenario's screenshots are gone");
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        StagekitPlayerController.nativePlay(false);
        Host.waitUntil("two screenshots", 10000, () -> host.of("setScreenPngFilePath").size() >= 2);

        List<Host.Call> paths = host.of("setScreenPngFilePath");
        assertEquals(List.of(shots + "/3_0_40.png", shots + "/3_0_41.png"),
                paths.stream().map(c -> c.value).toList());
        assertEquals("tavo-gl", paths.get(0).thread);
        BufferedImage shot = ImageIO.read(shots.resolve("3_0_40.png").toFile());
        assertEquals(760, shot.getWidth());
        assertEquals(428, shot.getHeight());
        assertTrue(LogFile.linesSince(mark).stream().anyMatch(l -> l.contains("add text:" + line)),
                "the text reached the item as it was written");
        int halo = 0; // the subtitle's white outline
        for (int y = 0; y < shot.getHeight(); ++y) {
            for (int x = 0; x < shot.getWidth(); ++x) {
                if ((shot.getRGB(x, y) & 0xF0F0F0) == 0xF0F0F0) ++halo;
            }
        }
        assertTrue(halo > 100, "the subtitle is in the screenshot: " + halo + " white pixels");
    }

    @Test
    void inTheBackgroundTheClockRunsButNothingIsReported() throws Exception {
        StagekitPlayerController.nativeSetParams1("", Host.markers(0, 60000), dir + "/", true, true);
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        StagekitPlayerController.nativePlay(false);
        Host.waitUntil("time reports", 5000, () -> host.of("setCurrentPlayTime").size() >= 3);

        TavoNativeInterface.nativeEngineBackground();
        Thread.sleep(200);
        int reported = host.of("setCurrentPlayTime").size();
        long shown = StagekitPlayerController.nativeGetCurrentPlayTime();
        Thread.sleep(500);
        assertEquals(reported, host.of("setCurrentPlayTime").size());
        assertEquals(shown, StagekitPlayerController.nativeGetCurrentPlayTime());

        TavoNativeInterface.nativeEngineForeground();
        Host.waitUntil("reports again", 5000, () -> host.of("setCurrentPlayTime").size() > reported + 3);
        assertTrue(StagekitPlayerController.nativeGetCurrentPlayTime() >= shown + 500, "the clock ran meanwhile");
    }

    @Test
    void aThrowingListenerDoesNotStopTheReports() throws Exception {
        StagekitPlayerController.setListener(host.throwing());
        StagekitPlayerController.nativeSetParams1("", Host.markers(0, 60000), dir + "/", true, true);
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        StagekitPlayerController.nativePlay(false);
        Host.waitUntil("reports", 5000, () -> host.of("setCurrentPlayTime").size() >= 15);
        assertEquals(STATE_PLAY, state());
    }

    @Test
    void anExceptionInEachCallbackIsClearedAndLoggedAsAWarning() throws Exception {
        StagekitPlayerController.setListener(host.throwing());
        String json = "{\"version\":\"1\",\"design_width\":960,\"design_height\":540,\"sprite\":["
                + "{\"type\":8,\"start_time\":0,\"duration\":0,\"source\":\"\",\"id\":1},"
                + "{\"type\":5,\"start_time\":100,\"duration\":500,\"source\":\"text\",\"id\":2,"
                + "\"private\":{\"type\":2,\"align_type\":1}},"
                + "{\"type\":8,\"start_time\":800,\"duration\":0,\"source\":\"\",\"id\":3}]}";
        long mark = LogFile.mark();
        StagekitPlayerController.nativeSetParams1("", json, dir + "/", true, true);
        Host.waitUntil("the duration", 5000, () -> duration() > 0);
        StagekitPlayerController.nativePlay(false);
        // The screenshot is taken by the frame loop and may come after the end on a slow machine.
        Host.waitUntil("the screenshot", 10000, () -> !host.of("setScreenPngFilePath").isEmpty());
        Host.waitUntil("the end", 10000, () -> state() == STATE_FINISH);
        Host.waitUntil("the finish callback", 2000, () -> !host.of("setPlayState").isEmpty());

        // Each warning is written once the callback has returned to the library.
        for (String callback : List.of("setPlayState", "setCurrentPlayTime", "setScreenPngFilePath")) {
            Host.waitUntil(callback + "'s warning", 5000, () -> LogFile.linesSince(mark, "WARNING").stream()
                    .anyMatch(l -> l.contains(callback + " threw; exception cleared")));
        }
    }
}
