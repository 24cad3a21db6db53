package com.tavo.stagekit;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The audio merge from Java gives the same PCM as the `tavo` program's mix of the
 * same tracks: the arrays are read by field, each item on the .wav twin of its name.
 */
class MergeTest {
    @TempDir
    Path dir;

    /** A host's item class of its own, with the three fields and more. */
    static final class HostClip {
        public String filepath;
        public long startTime;
        public long duration;
        public String title = "clip";

        HostClip(String filepath, long startTime, long duration) {
            this.filepath = filepath;
            this.startTime = startTime;
            this.duration = duration;
        }
    }

    /** Has a path but no times: not an audio item. */
    static final class PathOnly {
        public String filepath;

        PathOnly(String filepath) {
            this.filepath = filepath;
        }
    }

    @BeforeEach
    void verboseLog() {
        StagekitPlayerController.nativeSetLogLevel(3);
        LogFile.path();
    }

    private Path tone(String name, double hz, int ms) throws Exception {
        Path path = dir.resolve(name);
        TestAudio.writeTone(path, hz, ms);
        return path;
    }

    /** Runs `tavo mix` with these arguments into a file of its own and returns the bytes. */
    private byte[] tavoMix(String... placements) throws Exception {
        Path out = dir.resolve("reference.pcm");
        List<String> command = new ArrayList<>(List.of(System.getProperty("tavo.cli"), "mix"));
        command.addAll(List.of(placements));
        command.add(out.toString());
        Process mix = new ProcessBuilder(command).inheritIO().start();
        assertTrue(mix.waitFor(120, TimeUnit.SECONDS));
        assertEquals(0, mix.exitValue(), String.join(" ", command));
        return Files.readAllBytes(out);
    }

    @Test
    void threeArraysMixLikeTheProgram() throws Exception {
        Path music = tone("music.wav", 220, 3000);
        Path voice = tone("voice.wav", 440, 1000);
        Path aac = tone("line.aac.wav", 660, 800);
        Path effect = tone("knock.wav", 880, 100);
        byte[] expected = tavoMix("--music", music + "@0", "--voice", voice + "@500", "--voice", aac + "@2000",
                "--effect", effect + "@1000:300", "--length", "4000");

        Path out = dir.resolve("merged.pcm");
        long mark = LogFile.mark();
        StagekitRecorderController.nativePrepareRecord(
                new Object[] {new AudioItem(dir.resolve("music.mp3").toString(), 0, 3000)},
                new Object[] {new HostClip(dir.resolve("voice.mp3").toString(), 500, 1000), null,
                              new AudioItem(dir.resolve("missing.mp3").toString(), 1500, 200),
                              new PathOnly(dir.resolve("voice.mp3").toString()), "voice.mp3",
                              new AudioItem(dir.resolve("line.aac").toString(), 2000, 800)},
                new Object[] {new AudioItem(dir.resolve("knock.mp3").toString(), 1000, 300)},
                out.toString(), 4000);

        assertArrayEquals(expected, Files.readAllBytes(out));
        assertEquals(List.of("not have file:" + dir.resolve("missing.wav")),
                LogFile.linesSince(mark, "not have file:").stream()
                        .map(l -> l.substring(l.indexOf("not have file:"))).toList());
        assertTrue(LogFile.linesSince(mark).stream().anyMatch(
                l -> l.contains("music file\uff1a" + music + " startTime:0 fileDuration:3000")),
                "the full-width colon survives into the log file");
        assertFalse(Files.exists(voice), "the merge consumes the voice twins it mixed");
    }

    @Test
    void theShorterFormTakesTheLow32BitsOfTheLength() throws Exception {
        Path music = tone("bed.wav", 330, 1500);
        byte[] expected = tavoMix("--music", music + "@200", "--length", "2500");

        Path out = dir.resolve("merged.pcm");
        StagekitRecorderController.nativePrepareRecord1(
                new Object[] {new AudioItem(dir.resolve("bed.mp3").toString(), 200, 1500)}, null, out.toString(),
                (1L << 32) + 2500);
        assertArrayEquals(expected, Files.readAllBytes(out));
    }

    @Test
    void nullArraysMergeNothing() {
        Path out = dir.resolve("merged.pcm");
        long mark = LogFile.mark();
        StagekitRecorderController.nativePrepareRecord(null, null, null, out.toString(), 1000);
        assertFalse(Files.exists(out));
        assertEquals(1, LogFile.linesSince(mark, "all audio file list are empty").size());
    }
}
