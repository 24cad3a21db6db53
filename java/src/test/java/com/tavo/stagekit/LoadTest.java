package com.tavo.stagekit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Loading the library in a JVM of its own, while host threads start using its classes. */
class LoadTest {
    /**
     * One thread loads the library through the encoder class; while it is inside the load,
     * a second one starts using the player class, whose initialiser waits for that load.
     */
    static final class TwoThreadsLoad {
        private static boolean inLoad(Thread thread) {
            for (StackTraceElement frame : thread.getStackTrace()) {
                if (frame.getMethodName().equals("loadLibrary")) return true;
            }
            return false;
        }

        public static void main(String[] args) throws Exception {
            CountDownLatch go = new CountDownLatch(1);
            Thread playing = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                StagekitPlayerController.nativeGetPlayerState();
            }, "playing");
            playing.start();
            Thread loading = new Thread(() -> NativeEncodeMp3.nativeCloseMp3Encoder(0), "loading");
            inLoad(Thread.currentThread()); // the first stack walk is slow: not while the load runs
            loading.start();
            while (loading.isAlive() && !inLoad(loading)) Thread.onSpinWait();
            go.countDown();
            loading.join();
            playing.join();
            System.out.println("loaded");
        }
    }

    /**
     * Loads the library and changes a voice, with the JVM's JNI checks on: the library must
     * leave the floating-point control word (MXCSR) as the JVM set it, at load and after.
     */
    static final class LoadAndChangeVoice {
        public static void main(String[] args) throws Exception {
            Path voice = Path.of(args[0]);
            TestAudio.writeTone(voice, 440, 500);
            CountDownLatch done = new CountDownLatch(1);
            NativeChangeSound.setListener((success, durationMs, path) -> done.countDown());
            long handle = NativeChangeSound.nativeChangeSound(new Object[] {new AudioItem(voice.toString(), 0, 500)},
                    3, 1);
            if (!done.await(60, TimeUnit.SECONDS)) throw new IllegalStateException("no voice change came");
            NativeChangeSound.nativeChangeSoundRelease(handle);
            // One more call from this thread, after the voice changer has run in the process.
            StagekitPlayerController.nativeGetPlayerState();
            System.out.println("changed");
        }
    }

    private static Process javaMain(Class<?> main, String... args) throws Exception {
        String launcher = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        List<String> command = new ArrayList<>(List.of(launcher, "-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", jarOf(NativeEncodeMp3.class) + File.pathSeparator + jarOf(LoadTest.class), main.getName()));
        command.addAll(List.of(args));
        return new ProcessBuilder(command).redirectErrorStream(true).start();
    }

    @Test
    void theLibraryLeavesTheFloatingPointControlWordAsItWas(@TempDir Path dir) throws Exception {
        Process jvm = javaMain(LoadAndChangeVoice.class, dir.resolve("voice.wav").toString());
        boolean exited = jvm.waitFor(120, TimeUnit.SECONDS);
        if (!exited) jvm.destroyForcibly().waitFor();
        String output = new String(jvm.getInputStream().readAllBytes());
        assertTrue(exited, "the voice change hung:\n" + output);
        assertEquals(0, jvm.exitValue(), output);
        assertTrue(output.contains("changed"), output);
        assertFalse(output.contains("MXCSR"), output);
        assertTrue(Files.exists(dir.resolve("voice_change.wav")), output);
    }

    private static String jarOf(Class<?> cls) throws Exception {
        return Path.of(cls.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @Test
    void aSecondThreadUsingAHostClassDuringTheLoadDoesNotHangIt() throws Exception {
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        Process jvm = new ProcessBuilder(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", jarOf(NativeEncodeMp3.class) + File.pathSeparator + jarOf(LoadTest.class),
                TwoThreadsLoad.class.getName())
                .redirectErrorStream(true).start();
        boolean exited = jvm.waitFor(60, TimeUnit.SECONDS);
        if (!exited) jvm.destroyForcibly().waitFor();
        String output = new String(jvm.getInputStream().readAllBytes());
        assertTrue(exited, "the load hung:\n" + output);
        assertEquals(0, jvm.exitValue(), output);
        assertTrue(output.contains("loaded"), output);
    }
}
