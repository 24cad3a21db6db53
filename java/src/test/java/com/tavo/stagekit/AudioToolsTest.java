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

    /** How a block of 16-bit samples crosses into the library. */
    enum Push { BYTE_ARRAY, SHORT_ARRAY, DIRECT_BUFFER }

    private static ByteBuffer direct(short[] samples) {
        ByteBuffer buffer = ByteBuffer.allocateDirect(samples.length * 2).order(ByteOrder.LITTLE_ENDIAN);
        buffer.asShortBuffer().put(samples);
        return buffer;
    }

    private static void encode(long handle, Push push, short[] block) {
        switch (push) {
            case BYTE_ARRAY:
                byte[] bytes = TestAudio.littleEndian(block);
                NativeEncodeMp3.nativeEncodeMp3Byte(handle, bytes, bytes.length);
                break;
            case SHORT_ARRAY:
                NativeEncodeMp3.nativeEncodeMp3Short(handle, block, block.length);
                break;
            case DIRECT_BUFFER:
                assertTrue(NativeEncodeMp3.nativeEncodeMp3BF(handle, direct(block), block.length * 2) >= 0);
                break;
        }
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
            encode(handle, push, block);
        }
        NativeEncodeMp3.nativeCloseMp3Encoder(handle);

        TestAudio.Pcm decoded = TestAudio.decode(mp3, 44100, 1);
        // The encoder adds its delay and pads the last frame: up to about 80 ms more.
        long ms = decoded.durationMs();
        assertTrue(ms >= 1997 && ms <= 2080, "decoded " + ms + " ms");
        assertEquals(440, decoded.frequencyHz(), 440 * 0.01);
    }

    @Test
    void mp3EncoderReadsNoFurtherThanTheArrayHolds() throws Exception {
        Path mp3 = dir.resolve("short.mp3");
        long handle = NativeEncodeMp3.nativePrepareMp3Encoder(44100, 1, 44100, 128, 5, mp3.toString());
        short[] block = TestAudio.sine(440, 44100, 1, 4410, 8000);
        NativeEncodeMp3.nativeEncodeMp3Short(handle, block, 1 << 20);
        byte[] bytes = TestAudio.littleEndian(block);
        NativeEncodeMp3.nativeEncodeMp3Byte(handle, bytes, 1 << 20);
        NativeEncodeMp3.nativeCloseMp3Encoder(handle);

        long ms = TestAudio.decode(mp3, 44100, 1).durationMs();
        assertTrue(ms >= 200 && ms <= 290, "two 100 ms blocks decoded as " + ms + " ms");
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

    private static void push(long handle, Push push, short[] block, float volume) {
        switch (push) {
            case BYTE_ARRAY:
                byte[] bytes = TestAudio.littleEndian(block);
                NativeAudioTranscode.nativePushAudioData(handle, bytes, bytes.length, volume);
                break;
            case SHORT_ARRAY:
                NativeAudioTranscode.nativePushAudioDataShort(handle, block, block.length, volume);
                break;
            case DIRECT_BUFFER:
                NativeAudioTranscode.nativePushAudioDataBF(handle, direct(block), block.length * 2, volume);
                break;
        }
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
            push(handle, mode, piece, 0.5f);
        }
        NativeAudioTranscode.endResample(handle);

        TestAudio.Pcm out = TestAudio.readWav(wav);
        assertEquals(44100, out.sampleRate);
        assertEquals(1, out.channels);
        assertEquals(2000, out.durationMs(), 30);
        assertEquals(440, out.frequencyHz(), 440 * 0.01);
        assertEquals(4000, out.peak(), 200, "volume 0.5 halves the tone");

        TestAudio.Pcm decoded = TestAudio.decode(mp3, 44100, 1);
        long ms = decoded.durationMs();
        assertTrue(ms >= 1970 && ms <= 2090, "MP3 decoded as " + ms + " ms");
        assertEquals(440, decoded.frequencyHz(), 440 * 0.01);
    }

    @Test
    void resamplerWithoutAnMp3PathWritesTheWavAlone() throws Exception {
        Path wav = dir.resolve("only.wav");
        long handle = NativeAudioTranscode.nativeInitResampler("", wav.toString(), 1, 44100, 1, 1, 44100, 1, 1.0f);
        push(handle, Push.SHORT_ARRAY, TestAudio.sine(440, 44100, 1, 4410, 8000), 1.0f);
        NativeAudioTranscode.endResample(handle);
        assertEquals(100, TestAudio.readWav(wav).durationMs(), 5);
        try (var files = Files.list(dir)) {
            assertEquals(1, files.count());
        }
    }
}
