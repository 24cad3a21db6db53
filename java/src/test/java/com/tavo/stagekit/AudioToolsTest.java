package com.tavo.stagekit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/** The MP3 encoder and the push resampler, fed from Java the three ways a host can. */
class AudioToolsTest {
    @TempDir
    Path dir;

    /** A tool's three natives that take a block of 16-bit samples. */
    interface Intake {
        void bytes(byte[] block);

        void shorts(short[] block);

        void direct(ByteBuffer block);
    }

    /** How a block of 16-bit samples crosses into the library. */
    enum Push {
        BYTE_ARRAY, SHORT_ARRAY, DIRECT_BUFFER;

        void feed(short[] block, Intake into) {
            switch (this) {
                case BYTE_ARRAY:
                    into.bytes(TestAudio.littleEndian(block));
                    break;
                case SHORT_ARRAY:
                    into.shorts(block);
                    break;
                case DIRECT_BUFFER:
                    into.direct(direct(block));
                    break;
            }
        }
    }

    private static Intake encoder(long handle) {
        return new Intake() {
            public void bytes(byte[] block) {
                NativeEncodeMp3.nativeEncodeMp3Byte(handle, block, block.length);
            }

            public void shorts(short[] block) {
                NativeEncodeMp3.nativeEncodeMp3Short(handle, block, block.length);
            }

            public void direct(ByteBuffer block) {
                assertTrue(NativeEncodeMp3.nativeEncodeMp3BF(handle, block, block.capacity()) >= 0);
            }
        };
    }

    private static Intake resampler(long handle, float volume) {
        return new Intake() {
            public void bytes(byte[] block) {
                NativeAudioTranscode.nativePushAudioData(handle, block, block.length, volume);
            }

            public void shorts(short[] block) {
                NativeAudioTranscode.nativePushAudioDataShort(handle, block, block.length, volume);
            }

            public void direct(ByteBuffer block) {
                NativeAudioTranscode.nativePushAudioDataBF(handle, block, block.capacity(), volume);
            }
        };
    }

    @ParameterizedTest(name = "{0}")
    @EnumSource(Push.class)
    void mp3EncoderWritesTheToneAtItsLengthAndPitch(Push push) throws Exception {
        Path mp3 = dir.resolve("tone.mp3");
        long handle = NativeEncodeMp3.nativePrepareMp3Encoder(44100, 1, 44100, 128, 5, mp3.toString());
        assertTrue(handle != 0);
        short[] tone = TestAudio.sine(440, 44100, 1, 2048 * 43, 8000); // 1997 ms
        for (int at = 0; at < tone.length; at += 2048) { // 4096-byte blocks: 2048 samples each
            short[] block = new short[2048];
            System.arraycopy(tone, at, block, 0, 2048);
            push.feed(block, encoder(handle));
        }
        NativeEncodeMp3.nativeCloseMp3Encoder(handle);

        assertMp3Of440Hz(mp3, 1997);
    }

    /** The encoder adds its delay and pads the last frame: up to about 80 ms more than went in. */
    private static void assertMp3Of440Hz(Path mp3, long pushedMs) throws Exception {
        TestAudio.Pcm decoded = TestAudio.decode(mp3, 44100, 1);
        long ms = decoded.durationMs();
        assertTrue(ms >= pushedMs - 30 && ms <= pushedMs + 90, "MP3 of " + pushedMs + " ms decoded as " + ms + " ms");
        assertEquals(440, decoded.frequencyHz(), 440 * 0.01);
    }

    /** A direct buffer holding these samples, little-endian. */
    private static ByteBuffer direct(short[] samples) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(samples.length * 2).order(ByteOrder.LITTLE_ENDIAN);
        buffer.asShortBuffer().put(samples);
        return buffer;
    }

    @Test
    void mp3EncoderReadsNoFurtherThanTheArrayHolds() throws Exception {
        Path mp3 = dir.resolve("short.mp3");
        long handle = NativeEncodeMp3.nativePrepareMp3Encoder(44100, 1, 44100, 128, 5, mp3.toString());
        short[] block = TestAudio.sine(440, 44100, 1, 4410, 8000);
        NativeEncodeMp3.nativeEncodeMp3Short(handle, block, 1 << 20);
        byte[] bytes = TestAudio.littleEndian(block);
        NativeEncodeMp3.nativeEncodeMp3Byte(handle, bytes, 1 << 20);
        assertTrue(NativeEncodeMp3.nativeEncodeMp3BF(handle, direct(block), 1 << 20) >= 0);
        NativeEncodeMp3.nativeCloseMp3Encoder(handle);

        long ms = TestAudio.decode(mp3, 44100, 1).durationMs();
        assertTrue(ms >= 300 && ms <= 390, "three 100 ms blocks decoded as " + ms + " ms");
    }

    @Test
    void resamplerReadsNoFurtherThanTheArrayHolds() throws Exception {
        Path wav = dir.resolve("short.wav");
        long handle = NativeAudioTranscode.nativeInitResampler("", wav.toString(), 1, 44100, 1, 1, 44100, 1, 1.0f);
        short[] block = TestAudio.sine(440, 44100, 1, 4410, 8000);
        NativeAudioTranscode.nativePushAudioDataShort(handle, block.clone(), 1 << 20, 1.0f);
        NativeAudioTranscode.nativePushAudioData(handle, TestAudio.littleEndian(block), 1 << 20, 1.0f);
        NativeAudioTranscode.nativePushAudioDataBF(handle, direct(block), 1 << 20, 1.0f);
        NativeAudioTranscode.endResample(handle);
        assertEquals(300, TestAudio.readWav(wav).durationMs(), 5, "three 100 ms blocks");
    }

    @Test
    void zeroHandlesAndHeapBuffersAreRefusedQuietly() {
        NativeEncodeMp3.nativeCloseMp3Encoder(0);
        NativeAudioTranscode.endResample(0);
        NativeChangeSound.nativeChangeSoundRelease(0);
        assertEquals(-1, NativeEncodeMp3.nativeEncodeMp3BF(0, ByteBuffer.allocateDirect(64), 64));
        long handle = NativeEncodeMp3.nativePrepareMp3Encoder(44100, 1, 44100, 128, 5, "");
        assertEquals(-1, NativeEncodeMp3.nativeEncodeMp3BF(handle, ByteBuffer.allocate(64), 64));
        NativeEncodeMp3.nativeCloseMp3Encoder(handle);
    }

    @ParameterizedTest(name = "{0}")
    @EnumSource(Push.class)
    void resamplerTurns48kStereoInto44kMonoWavAndMp3(Push mode) throws Exception {
        Path wav = dir.resolve("out.wav");
        Path mp3 = dir.resolve("out.mp3");
        final int s16 = 1; // FFmpeg's AV_SAMPLE_FMT_S16
        long handle = NativeAudioTranscode.nativeInitResampler(mp3.toString(), wav.toString(), 2, 48000, s16, 1,
                44100, s16, 1.0f);
        assertTrue(handle != 0);
        short[] tone = TestAudio.sine(440, 48000, 2, 48000 * 2, 8000);
        final int block = 960 * 2; // 20 ms of stereo frames
        for (int at = 0; at < tone.length; at += block) {
            short[] piece = new short[block];
            System.arraycopy(tone, at, piece, 0, block);
            mode.feed(piece, resampler(handle, 0.5f));
        }
        NativeAudioTranscode.endResample(handle);

        TestAudio.Pcm out = TestAudio.readWav(wav);
        assertEquals(44100, out.sampleRate);
        assertEquals(1, out.channels);
        assertEquals(2000, out.durationMs(), 30);
        assertEquals(440, out.frequencyHz(), 440 * 0.01);
        assertEquals(4000, out.peak(), 200, "volume 0.5 halves the tone");

        assertMp3Of440Hz(mp3, 2000);
    }

    @Test
    void resamplerWithoutAnMp3PathWritesTheWavAlone() throws Exception {
        Path wav = dir.resolve("only.wav");
        long handle = NativeAudioTranscode.nativeInitResampler("", wav.toString(), 1, 44100, 1, 1, 44100, 1, 1.0f);
        Push.SHORT_ARRAY.feed(TestAudio.sine(440, 44100, 1, 4410, 8000), resampler(handle, 1.0f));
        NativeAudioTranscode.endResample(handle);
        assertEquals(100, TestAudio.readWav(wav).durationMs(), 5);
        try (var files = Files.list(dir)) {
            assertEquals(1, files.count());
        }
    }

    @Test
    void resamplerThatCannotBeSetUpHasNoHandle() throws Exception {
        Path wav = dir.resolve("never.wav");
        final int s16 = 1, flt = 3; // FFmpeg's AV_SAMPLE_FMT_S16 and AV_SAMPLE_FMT_FLT
        assertEquals(0, NativeAudioTranscode.nativeInitResampler("", wav.toString(), 1, 44100, flt, 1, 48000, s16,
                1.0f), "float input");
        assertEquals(0, NativeAudioTranscode.nativeInitResampler("", wav.toString(), 4, 48000, s16, 2, 48000, s16,
                1.0f), "four channels converted");
        assertEquals(0, NativeAudioTranscode.nativeInitResampler("", wav.toString(), 1, 0, s16, 1, 44100, s16,
                1.0f), "no input rate");
        try (var files = Files.list(dir)) {
            assertEquals(0, files.count());
        }
    }
}
