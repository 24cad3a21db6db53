package com.tavo.stagekit;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;

/** 16-bit PCM fixtures: sine tones, WAV files written and read back, MP3s decoded by ffmpeg. */
final class TestAudio {
    private TestAudio() {}

    /** A decoded sound: interleaved samples with their format. */
    static final class Pcm {
        final short[] samples;
        final int sampleRate;
        final int channels;

        Pcm(short[] samples, int sampleRate, int channels) {
            this.samples = samples;
            this.sampleRate = sampleRate;
            this.channels = channels;
        }

        long durationMs() {
            return samples.length / channels * 1000L / sampleRate;
        }

        short[] channel(int index) {
            short[] out = new short[samples.length / channels];
            for (int i = 0; i < out.length; ++i) out[i] = samples[i * channels + index];
            return out;
        }

        /**
         * The dominant frequency of the first channel, from its rising crossings of a
         * quarter of its peak (so the near-silent encoder delay adds none).
         */
        double frequencyHz() {
            short[] mono = channel(0);
            int threshold = Math.max(1, peak() / 4);
            boolean below = false;
            int crossings = 0;
            int first = -1;
            int last = -1;
            for (int i = 0; i < mono.length; ++i) {
                if (mono[i] < -threshold) {
                    below = true;
                } else if (below && mono[i] > threshold) {
                    below = false;
                    if (first < 0) first = i;
                    last = i;
                    ++crossings;
                }
            }
            if (crossings < 2) return 0;
            return (crossings - 1) * (double) sampleRate / (last - first);
        }

        int peak() {
            int peak = 0;
            for (short s : samples) peak = Math.max(peak, Math.abs(s));
            return peak;
        }
    }

    /** Interleaved sine samples (the same tone in every channel). */
    static short[] sine(double hz, int sampleRate, int channels, int frames, int amplitude) {
        short[] out = new short[frames * channels];
        for (int i = 0; i < frames; ++i) {
            short v = (short) Math.round(amplitude * Math.sin(2 * Math.PI * hz * i / sampleRate));
            for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
        }
        return out;
    }

    static byte[] littleEndian(short[] samples) {
        ByteBuffer bytes = ByteBuffer.allocate(samples.length * 2).order(ByteOrder.LITTLE_ENDIAN);
        bytes.asShortBuffer().put(samples);
        return bytes.array();
    }

    static short[] samplesOf(byte[] littleEndian) {
        short[] out = new short[littleEndian.length / 2];
        ByteBuffer.wrap(littleEndian).order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().get(out);
        return out;
    }

    static void writeWav(Path path, short[] samples, int sampleRate, int channels) throws IOException {
        byte[] data = littleEndian(samples);
        ByteBuffer header = ByteBuffer.allocate(44).order(ByteOrder.LITTLE_ENDIAN);
        header.put("RIFF".getBytes()).putInt(36 + data.length).put("WAVE".getBytes());
        header.put("fmt ".getBytes()).putInt(16).putShort((short) 1).putShort((short) channels);
        header.putInt(sampleRate).putInt(sampleRate * channels * 2).putShort((short) (channels * 2));
        header.putShort((short) 16);
        header.put("data".getBytes()).putInt(data.length);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(header.array());
        out.write(data);
        Files.write(path, out.toByteArray());
    }

    /** A 44 100 Hz mono tone of exactly `ms` milliseconds. */
    static void writeTone(Path path, double hz, int ms) throws IOException {
        writeWav(path, sine(hz, 44100, 1, 44100 * ms / 1000, 8000), 44100, 1);
    }

    static Pcm readWav(Path path) throws IOException {
        ByteBuffer bytes = ByteBuffer.wrap(Files.readAllBytes(path)).order(ByteOrder.LITTLE_ENDIAN);
        if (bytes.getInt(0) != 0x46464952 || bytes.getInt(8) != 0x45564157) throw new IOException(path + " is no WAV");
        int channels = 0;
        int rate = 0;
        int at = 12;
        while (at + 8 <= bytes.limit()) {
            int id = bytes.getInt(at);
            int size = bytes.getInt(at + 4);
            if (id == 0x20746d66) { // "fmt "
                channels = bytes.getShort(at + 10);
                rate = bytes.getInt(at + 12);
            } else if (id == 0x61746164) { // "data"
                int length = Math.min(size, bytes.limit() - at - 8) / 2;
                short[] samples = new short[length];
                bytes.position(at + 8);
                bytes.slice().order(ByteOrder.LITTLE_ENDIAN).asShortBuffer().get(samples);
                return new Pcm(samples, rate, channels);
            }
            at += 8 + size + (size & 1);
        }
        throw new IOException(path + " has no data chunk");
    }

    /** Decodes any audio file with ffmpeg to 16-bit PCM at its own rate and channel count. */
    static Pcm decode(Path path, int sampleRate, int channels) throws IOException, InterruptedException {
        Process ffmpeg = new ProcessBuilder("ffmpeg", "-v", "error", "-i", path.toString(), "-f", "s16le", "-ac",
                String.valueOf(channels), "-ar", String.valueOf(sampleRate), "-")
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        byte[] out;
        try (InputStream in = ffmpeg.getInputStream()) {
            out = in.readAllBytes();
        }
        if (!ffmpeg.waitFor(60, TimeUnit.SECONDS) || ffmpeg.exitValue() != 0) throw new IOException("ffmpeg failed on " + path);
        return new Pcm(samplesOf(out), sampleRate, channels);
    }
}
