package com.tavo.stagekit;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;

/** The library's log file for the whole test run (the library keeps the first file it opens). */
final class LogFile {
    private static Path path;

    private LogFile() {}

    static synchronized Path path() {
        if (path == null) {
            try {
                path = Files.createTempFile("tavo-java-test", ".log");
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            StagekitPlayerController.nativeSetLogFilePath(path.toString());
        }
        return path;
    }

    /** The length now: lines written after it are read with {@link #linesSince}. */
    static long mark() {
        try {
            return Files.size(path());
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static List<String> linesSince(long mark) {
        try {
            byte[] all = Files.readAllBytes(path());
            String text = new String(Arrays.copyOfRange(all, (int) Math.min(mark, all.length), all.length),
                    StandardCharsets.UTF_8);
            return Arrays.stream(text.split("\n")).filter(l -> !l.isEmpty()).collect(Collectors.toList());
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static List<String> linesSince(long mark, String containing) {
        return linesSince(mark).stream().filter(l -> l.contains(containing)).collect(Collectors.toList());
    }
}
