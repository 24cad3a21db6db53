package com.tavo.stagekit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.file.Path;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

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
